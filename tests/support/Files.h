#pragma once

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

} // namespace ondrevo::test
