/*
 * Guesses a FAT volume's cluster size and the sector of cluster 2 from folders found on its raw
 * sectors, then rewrites folder entries so their first clusters name sectors. Cluster sizes get
 * votes from pairs of folders whose sector and cluster distances divide evenly, and from file
 * entries whose start sector, counted from their folder, is where a file was found by content. The
 * winning size then lets each folder vote for the data start.
 */
#include "engine/complete/LostFatLayout.h"

#include <algorithm>
#include <map>

#include "foundation/ByteOrder.h"

namespace {

constexpr uint32_t kLargestCluster = 128; // sectors
// Folders beyond this many are compared only with their neighbours in cluster order.
constexpr size_t kAllPairsUpTo = 256;
constexpr size_t kEntryBytes = 32;
constexpr uint8_t kLongNamePart = 0x0F;

bool IsPowerOfTwo(uint64_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// The cluster size that puts folder b where it was found, given folder a's place; 0 for none.
uint32_t SizeBetween(const FoundFolderClusters& a, const FoundFolderClusters& b)
{
    // b must lie after a in both cluster and sector order; otherwise no size fits.
    if (b.OwnCluster <= a.OwnCluster || b.Sector <= a.Sector)
        return 0;
    const uint64_t sectors = b.Sector - a.Sector;
    const uint64_t clusters = b.OwnCluster - a.OwnCluster;
    if (sectors % clusters != 0)
        return 0;
    // Example: a at cluster 10 and sector 1000, b at cluster 14 and sector 1032, gives 32 / 4 = 8
    // sectors per cluster.
    const uint64_t size = sectors / clusters;
    return size <= kLargestCluster && IsPowerOfTwo(size) ? static_cast<uint32_t>(size) : 0;
}

// The map iterates keys in ascending order and only a strictly larger count replaces the best, so
// ties go to the smaller key; an empty map yields Key{}, which is 0.
template <typename Key> Key MostCounted(const std::map<Key, size_t>& counts)
{
    Key best{};
    size_t most = 0;
    for (const auto& [key, count] : counts)
        if (count > most) {
            best = key;
            most = count;
        }
    return best;
}

} // namespace

LostFatLayout GuessLostFatLayout(const std::vector<FoundFolderClusters>& found,
                                 const std::function<bool(uint64_t sector)>& fileStartsAt)
{
    std::vector<const FoundFolderClusters*> folders;
    for (const FoundFolderClusters& folder : found)
        if (folder.OwnCluster >= 2)
            folders.push_back(&folder);
    std::sort(folders.begin(), folders.end(),
              [](const auto* a, const auto* b) { return a->OwnCluster < b->OwnCluster; });

    std::map<uint32_t, size_t> sizeVotes;
    for (size_t i = 0; i < folders.size(); ++i) {
        // Past 256 folders, last is i + 2, so each folder is paired only with the next one in
        // cluster order.
        const size_t last =
            folders.size() <= kAllPairsUpTo ? folders.size() : std::min(folders.size(), i + 2);
        for (size_t j = i + 1; j < last; ++j)
            if (const uint32_t size = SizeBetween(*folders[i], *folders[j]))
                ++sizeVotes[size];
    }
    // A folder's files that start where files were found, counted from the folder's own place.
    for (const FoundFolderClusters* folder : folders)
        for (const uint32_t cluster : folder->FileClusters) {
            if (cluster < 2 || cluster == folder->OwnCluster)
                continue;
            for (uint32_t size = 1; size <= kLargestCluster; size *= 2) {
                const int64_t offset =
                    (static_cast<int64_t>(cluster) - static_cast<int64_t>(folder->OwnCluster)) * size;
                // Skips sizes that would put the file before sector 0.
                if (offset < 0 && static_cast<uint64_t>(-offset) > folder->Sector)
                    continue;
                // Every power-of-two size is tried, so one file entry can vote for several sizes.
                if (fileStartsAt(folder->Sector + static_cast<uint64_t>(offset)))
                    ++sizeVotes[size];
            }
        }
    LostFatLayout layout;
    const uint32_t size = MostCounted(sizeVotes);
    if (size == 0)
        return layout;
    std::map<uint64_t, size_t> startVotes;
    for (const FoundFolderClusters* folder : folders) {
        // OwnCluster is at least 2 here, so this cannot underflow; e.g. cluster 5 at sector 1024
        // with size 8 votes for a data start of 1000.
        const uint64_t before = uint64_t{folder->OwnCluster - 2} * size;
        if (before <= folder->Sector)
            ++startVotes[folder->Sector - before];
    }
    if (startVotes.empty())
        return layout;
    layout.SectorsPerCluster = size;
    layout.DataSector = MostCounted(startVotes);
    return layout;
}

uint32_t EntryFirstCluster(const uint8_t* entry)
{
    return (static_cast<uint32_t>(ondrevo::LoadU16LE(entry + 20)) << 16) | ondrevo::LoadU16LE(entry + 26);
}

void PlaceEntriesAtSectors(uint8_t* bytes, size_t count, const LostFatLayout& layout)
{
    for (size_t at = 0; at + kEntryBytes <= count; at += kEntryBytes) {
        uint8_t* entry = bytes + at;
        // Long-name parts hold name characters at offsets 20 and 26, so rewriting them would
        // damage the name.
        if (entry[11] == kLongNamePart)
            continue;
        const uint32_t cluster = EntryFirstCluster(entry);
        if (cluster < 2)
            continue;
        const uint64_t sector = layout.SectorOf(cluster);
        const uint32_t placed = sector > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sector);
        ondrevo::StoreU16LE(entry + 20, static_cast<uint16_t>(placed >> 16));
        ondrevo::StoreU16LE(entry + 26, static_cast<uint16_t>(placed & 0xFFFF));
    }
}
