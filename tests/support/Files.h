#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Md5.h"

namespace ondrevo::test {

// The file's bytes (at most limit of them); empty when it cannot be read.
inline std::string FileBytes(const std::filesystem::path& path, size_t limit = SIZE_MAX)
{
    std::ifstream in(path, std::ios::binary);
    if (limit == SIZE_MAX)
        return std::string(std::istreambuf_iterator<char>(in), {});
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The file's bytes as a block; empty when it cannot be read.
inline std::vector<uint8_t> FileData(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Md5OfBytes(const std::string& bytes)
{
    return Md5Hex(bytes.data(), bytes.size());
}

inline std::string Md5OfFile(const std::filesystem::path& path)
{
    return Md5OfBytes(FileBytes(path));
}

// Bytes the process has read so far from every source (read and pread calls): the work a search
// did, whatever the machine's speed.
inline uint64_t BytesReadByTheProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// Empty when the two byte strings are equal, else where they first differ: a failure that names
// the offset, not megabytes of bytes.
inline std::string FirstDifference(const std::string& got, const std::string& expected)
{
    const auto [at, ignored] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    if (got.size() == expected.size() && at == got.end())
        return {};
    return "differ at byte " + std::to_string(at - got.begin()) + " (" + std::to_string(got.size()) +
           " bytes against " + std::to_string(expected.size()) + ")";
}

} // namespace ondrevo::test
