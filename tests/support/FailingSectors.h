#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "disk/SectorRangeRead.h"
#include "platform/DeviceFile.h"

namespace ondrevo::test {

// Makes chosen byte ranges of one file unreadable while it lives, as bad sectors of a disk are: a
// read through the platform layer stops at the first of them and fails with EIO. Other files read
// as ever. Counts the reads of the file, and those that met an unreadable byte. One at a time. The
// sectors the disk layer remembers as unreadable are forgotten as it begins and ends: the same file
// may fail other sectors next.
class CFailingSectors
{
public:
    // ranges: [start, end) byte ranges of the file at path. pieceBytes: 0 to stop a read exactly at
    // the first unreadable byte; else a read is served in pieces on these bounds, as the kernel
    // serves one, and stops at the start of the piece that holds it.
    CFailingSectors(const std::filesystem::path& path, std::vector<std::pair<uint64_t, uint64_t>> ranges,
                    uint64_t pieceBytes = 0)
    {
        struct stat info
        {
        };
        ::stat(path.c_str(), &info);
        std::lock_guard<std::mutex> hold(Lock());
        State() = {info.st_dev, info.st_ino, std::move(ranges), pieceBytes};
        FailedReads() = 0;
        Reads() = 0;
        ForgetUnreadableSectors();
        ondrevo::platform::SetReadFilter(&Filter);
    }
    ~CFailingSectors()
    {
        ondrevo::platform::SetReadFilter(nullptr);
        ForgetUnreadableSectors();
        std::lock_guard<std::mutex> hold(Lock());
        State() = {};
    }
    CFailingSectors(const CFailingSectors&) = delete;
    CFailingSectors& operator=(const CFailingSectors&) = delete;

    static uint64_t FailedReadCount() { return FailedReads().load(); }
    static uint64_t ReadCount() { return Reads().load(); }

private:
    struct Chosen
    {
        dev_t Device = 0;
        ino_t Inode = 0;
        std::vector<std::pair<uint64_t, uint64_t>> Ranges;
        uint64_t PieceBytes = 0;
    };
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static Chosen& State()
    {
        static Chosen state;
        return state;
    }
    static std::atomic<uint64_t>& FailedReads()
    {
        static std::atomic<uint64_t> count{0};
        return count;
    }
    static std::atomic<uint64_t>& Reads()
    {
        static std::atomic<uint64_t> count{0};
        return count;
    }
    static uint64_t Filter(int fd, uint64_t position, uint64_t count)
    {
        struct stat info
        {
        };
        if (::fstat(fd, &info) != 0)
            return count;
        std::lock_guard<std::mutex> hold(Lock());
        const Chosen& chosen = State();
        if (info.st_dev != chosen.Device || info.st_ino != chosen.Inode)
            return count;
        ++Reads();
        uint64_t readable = count;
        for (const auto& [start, end] : chosen.Ranges)
            if (start < position + count && end > position)
                readable = std::min(readable, start > position ? start - position : 0);
        if (readable < count && chosen.PieceBytes != 0)
            readable = (position + readable) / chosen.PieceBytes * chosen.PieceBytes > position
                           ? (position + readable) / chosen.PieceBytes * chosen.PieceBytes - position
                           : 0;
        if (readable < count)
            ++FailedReads();
        return readable;
    }
};

} // namespace ondrevo::test
