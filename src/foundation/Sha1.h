#pragma once

#include <cstddef>
#include <cstdint>

// The SHA-1 digest of FIPS 180-1; derives the key of the program-information override file.
void Sha1Digest(const void* bytes, size_t length, uint8_t digest[20]);
