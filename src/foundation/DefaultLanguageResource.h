#pragma once

#include <cstdint>
#include <span>

namespace ondrevo {

// The bytes of the built-in English language file (resources/English.xml), embedded at build time.
std::span<const uint8_t> DefaultLanguageResource();

} // namespace ondrevo
