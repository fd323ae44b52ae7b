#pragma once

#include <cstddef>
#include <string_view>

// The first place in haystack where needle begins, or std::string_view::npos; what
// std::string_view::find gives, found faster on the data sizing searches: the bytes of pictures and
// archives, where a pattern's first byte alone (0xFF of an end-of-image marker in a JPEG's coded
// data) stops a byte search every few hundred bytes. Many starts are tested at once by the
// pattern's first and last bytes together, which such data rarely matches.
size_t FindBytes(std::string_view haystack, std::string_view needle);

// The same without the processor's wider vector registers, as FindBytes searches where it has none.
size_t FindBytesPortable(std::string_view haystack, std::string_view needle);
