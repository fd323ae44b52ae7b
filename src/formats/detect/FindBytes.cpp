/*
 * Finds the first start of a byte pattern by testing many starts at once for the pattern's first
 * and last bytes, then confirming each candidate with a full compare. FindBytes uses 32 lanes on
 * x86-64 when the processor reports the wider registers, and 16 portable lanes otherwise. Both
 * paths finish the last starts one at a time through FindFrom. `starts` is the haystack size minus
 * the pattern length plus one, so a 20-byte haystack and a 4-byte pattern give 17. The lane that
 * loads the pattern's last byte then never reads past the haystack.
 */
#include "formats/detect/FindBytes.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The search from start on, one start at a time.
size_t FindFrom(const char* data, size_t starts, size_t start, std::string_view needle)
{
    // Compares one byte before calling memcmp. Gives npos when no start in [start, starts)
    // matches.
    const auto first = static_cast<uint8_t>(needle.front());
    for (; start < starts; ++start)
        if (static_cast<uint8_t>(data[start]) == first &&
            std::memcmp(data + start, needle.data(), needle.size()) == 0)
            return start;
    return std::string_view::npos;
}

// Sixteen bytes as one value: the compiler maps it to the processor's vector registers where it has
// them, and to plain words where it has not.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

Bytes16 Load16(const char* at)
{
    Bytes16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

size_t FindPortable(const char* data, size_t starts, std::string_view needle)
{
    const size_t length = needle.size();
    const auto first = static_cast<uint8_t>(needle.front());
    const auto last = static_cast<uint8_t>(needle.back());
    size_t start = 0;
    // Runs only while 16 starts fit. With 17 starts, one step covers 0 to 15 and start 16 is left
    // to FindFrom.
    for (; start + sizeof(Bytes16) <= starts; start += sizeof(Bytes16)) {
        // Lane k is set when the start at start + k has the pattern's first and last bytes.
        const Bytes16 candidates =
            (Load16(data + start) == first) & (Load16(data + start + length - 1) == last);
        // Each comparison lane is 0 or all ones, so the two words are zero exactly when no lane is
        // a candidate.
        uint64_t words[2];
        std::memcpy(words, &candidates, sizeof words);
        if ((words[0] | words[1]) == 0)
            continue;
        // Lanes are checked in ascending order, so the earliest match is returned.
        for (size_t k = 0; k < sizeof(Bytes16); ++k)
            if (candidates[k] != 0 && std::memcmp(data + start + k, needle.data(), length) == 0)
                return start + k;
    }
    return FindFrom(data, starts, start, needle);
}

#if defined(__x86_64__)
// The same with 32 starts a step, on processors that have the wider registers.
__attribute__((target("avx2"))) size_t FindWide(const char* data, size_t starts, std::string_view needle)
{
    const size_t length = needle.size();
    const __m256i first = _mm256_set1_epi8(needle.front());
    const __m256i last = _mm256_set1_epi8(needle.back());
    size_t start = 0;
    for (; start + 32 <= starts; start += 32) {
        const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + start));
        const __m256i tails = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + start + length - 1));
        // One bit per byte lane, where bit k stands for start + k.
        auto candidates = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, last))));
        // Clearing the lowest set bit visits the candidates from low to high: 0b1010 checks start
        // + 1, then start + 3.
        for (; candidates != 0; candidates &= candidates - 1) {
            const size_t at = start + static_cast<size_t>(__builtin_ctz(candidates));
            if (std::memcmp(data + at, needle.data(), length) == 0)
                return at;
        }
    }
    return FindFrom(data, starts, start, needle);
}

bool HasWideRegisters()
{
    // Queried once, and every later call reuses the stored answer.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

} // namespace

size_t FindBytesPortable(std::string_view haystack, std::string_view needle)
{
    const size_t length = needle.size();
    // Empty or one-byte patterns, and patterns longer than the haystack, are left to
    // std::string_view::find.
    if (length < 2 || haystack.size() < length)
        return haystack.find(needle);
    return FindPortable(haystack.data(), haystack.size() - length + 1, needle);
}

size_t FindBytes(std::string_view haystack, std::string_view needle)
{
    const size_t length = needle.size();
    if (length < 2 || haystack.size() < length)
        return haystack.find(needle);
    const size_t starts = haystack.size() - length + 1;
#if defined(__x86_64__)
    if (HasWideRegisters())
        return FindWide(haystack.data(), starts, needle);
#endif
    return FindPortable(haystack.data(), starts, needle);
}
