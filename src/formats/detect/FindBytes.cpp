#include "formats/detect/FindBytes.h"

#include <cstdint>
#include <cstring>

namespace {

// Sixteen bytes as one value: the compiler maps it to the processor's vector registers where it has
// them, and to plain words where it has not.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
constexpr size_t Lanes = sizeof(Bytes16);

Bytes16 Load(const char* at)
{
    Bytes16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

bool AnyLane(Bytes16 lanes)
{
    uint64_t words[2];
    std::memcpy(words, &lanes, sizeof words);
    return (words[0] | words[1]) != 0;
}

} // namespace

size_t FindBytes(std::string_view haystack, std::string_view needle)
{
    const size_t length = needle.size();
    if (length < 2 || haystack.size() < length)
        return haystack.find(needle);
    const char* data = haystack.data();
    const size_t starts = haystack.size() - length + 1;
    const auto first = static_cast<uint8_t>(needle.front());
    const auto last = static_cast<uint8_t>(needle.back());
    size_t start = 0;
    for (; start + Lanes <= starts; start += Lanes) {
        // Lane k is set when the start at start + k has the pattern's first and last bytes.
        const Bytes16 candidates = (Load(data + start) == first) & (Load(data + start + length - 1) == last);
        if (!AnyLane(candidates))
            continue;
        for (size_t k = 0; k < Lanes; ++k)
            if (candidates[k] != 0 && std::memcmp(data + start + k, needle.data(), length) == 0)
                return start + k;
    }
    for (; start < starts; ++start)
        if (static_cast<uint8_t>(data[start]) == first &&
            std::memcmp(data + start, needle.data(), length) == 0)
            return start;
    return std::string_view::npos;
}
