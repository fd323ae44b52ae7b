#include "formats/office/CompoundFile.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kLargeStream = 4096; // streams below this live in the mini stream

} // namespace

// Walks the directory tree from the root's child without recursion (a damaged directory may hold
// very long sibling chains) and gathers the FAT chains of the streams kept in normal sectors.
std::vector<uint32_t> CCompoundFile::CollectLargeStreamSectors() const
{
    const auto& entries = m_directory->Entries;
    const auto& fat = m_header->Fat;
    std::vector<uint32_t> sectors;
    std::vector<bool> visited(entries.size());
    std::vector<bool> collected(fat.size());
    std::vector<uint32_t> pending;

    const uint32_t count = static_cast<uint32_t>(entries.size());
    const uint32_t rootChild = entries.front().Child;
    pending.push_back(rootChild != kNone && rootChild < count ? rootChild : 0);
    while (!pending.empty()) {
        const uint32_t index = pending.back();
        pending.pop_back();
        if (visited[index])
            continue;
        visited[index] = true;
        const CompoundDirEntry& entry = entries[index];
        if (entry.StreamSize >= kLargeStream) {
            for (uint32_t s = entry.StartSector; s < fat.size() && !collected[s]; s = fat[s]) {
                collected[s] = true;
                sectors.push_back(s);
            }
        }
        // Pushed in reverse so that the left sibling is visited first.
        for (uint32_t next : {entry.Child, entry.RightSibling, entry.LeftSibling})
            if (next < count && !visited[next])
                pending.push_back(next);
    }
    return sectors;
}

uint32_t CCompoundFile::GetFileSize(CDataReader& reader, CCompoundFileClaims* claims)
{
    Attach(reader, claims);
    if (Parse() != 0)
        return 0;

    const CompoundHeader& h = *m_header;
    const std::vector<uint32_t> streamSectors = CollectLargeStreamSectors();
    uint64_t end = 0;
    for (const std::vector<uint32_t>* list : std::initializer_list<const std::vector<uint32_t>*>{
             &h.Difat, &h.MiniFatSectors, &h.MiniStreamSectors, &m_directory->Sectors, &streamSectors}) {
        for (uint32_t sector : *list) {
            // Sector numbers whose successor is negative as a signed 32-bit value name no sector.
            if (sector >= 0x7FFFFFFE)
                continue;
            end = std::max(end, (static_cast<uint64_t>(sector) + 2) * h.SectorSize());
        }
    }
    return end > 0xFFFFFFFF ? 0 : static_cast<uint32_t>(end);
}

uint32_t GetCompoundFileSize(CDataReader& reader, CCompoundFileClaims* claims)
{
    CCompoundFile file;
    return file.GetFileSize(reader, claims);
}
