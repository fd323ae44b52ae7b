#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <vector>

#include "disk/LogicalDisk.h"
#include "filesystems/DataReader.h"
#include "filesystems/MFTEntry.h"
#include "platform/UniqueFd.h"

namespace fuzzsupport {

// A disk image held in memory (memfd), opened by the disk layer through its /proc path like any
// image file. Sparse: sectors never written read as zeros.
class CMemoryImage
{
public:
    explicit CMemoryImage(uint64_t size) : m_fd(::memfd_create("fuzz-image", MFD_CLOEXEC))
    {
        if (m_fd.IsValid() && ::ftruncate(m_fd.Get(), static_cast<off_t>(size)) != 0)
            m_fd.Reset();
    }
    CMemoryImage(const uint8_t* data, size_t size) : CMemoryImage(size) { Write(0, data, size); }

    bool IsValid() const { return m_fd.IsValid(); }
    void Write(uint64_t offset, const uint8_t* data, size_t size)
    {
        size_t done = 0;
        while (m_fd.IsValid() && done < size) {
            const ssize_t put =
                ::pwrite(m_fd.Get(), data + done, size - done, static_cast<off_t>(offset + done));
            if (put <= 0)
                break;
            done += static_cast<size_t>(put);
        }
    }
    std::wstring Path() const { return L"/proc/self/fd/" + std::to_wstring(m_fd.Get()); }

private:
    ondrevo::platform::CUniqueFd m_fd;
};

// Splits the first byte off the input as a selector.
inline uint8_t TakeSelector(const uint8_t*& data, size_t& size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    return selector;
}

// What the searches and the writer ask of one parsed record: names, times, sizes, runs, the first
// bytes of every stream, a folder's listing and its path.
inline void ExerciseRecord(CMFTEntry& entry)
{
    entry.IsDeleted();
    entry.IsCompressed();
    uint64_t modified = 0, created = 0, accessed = 0;
    entry.GetTimes(&modified, &created, &accessed);
    entry.GetParentRecord();
    entry.GetFileName();
    entry.GetDataRuns();
    entry.GetFirstCluster();
    static std::vector<uint8_t> bytes(0x10000);
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(entry.GetDataSize(), bytes.size()));
    entry.ReadData(bytes.data(), bytes.size(), 0, count);
    const std::vector<std::wstring> names = entry.StreamNames();
    for (const std::wstring& name : names) {
        const uint32_t streamCount =
            static_cast<uint32_t>(std::min<uint64_t>(entry.GetStreamSize(name), bytes.size()));
        entry.ReadStream(name, bytes.data(), bytes.size(), 0, streamCount);
    }
    if (entry.IsDirectory()) {
        std::vector<NtfsIndexEntry> listing;
        entry.ListDirectory(listing);
    }
    std::wstring path;
    entry.GetFolderPath(entry.GetParentReference(), path);
    entry.IsInsideFolder(entry.GetParentReference(), 5);
}

} // namespace fuzzsupport
