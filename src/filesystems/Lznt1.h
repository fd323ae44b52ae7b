#pragma once

#include <cstddef>
#include <cstdint>

// Decompresses one NTFS compression unit stored in LZNT1 chunks. At most unitSize bytes are written
// to destination and at most sourceSize bytes are read from source. Decoding ends at a zero chunk
// header, at a chunk whose data would run past the source, when the unit is full, or at the first token that
// could not come from a valid stream (a back-reference before the start of its chunk, a position past the
// chunk's 4096 bytes); the part of the unit that was not produced is zeroed, so it can never show an earlier
// unit's bytes. Returns the number of bytes produced.
size_t DecompressLZNT1(uint8_t* destination, size_t unitSize, const uint8_t* source, size_t sourceSize);
