#include "disk/LogicalDisk.h"
#include "engine/RecycleBinResolver.h"
#include "filesystems/FatChain.h"
#include "filesystems/FatFolderReader.h"
#include "filesystems/MFTEntry.h"

int CRecycleBinResolver::TakeFatItem(FoundItem& item, const FatDirEntry& entry, CLogicalDisk& disk)
{
    const ItemFacts facts{entry.Name, L"DESKTOP.INI", false, [&](uint64_t size, std::vector<uint8_t>& data) {
                              data.assign(size, 0);
                              return ReadFatChain(&disk, entry.FirstCluster, static_cast<uint32_t>(size),
                                                  data.data(), nullptr) == 0;
                          }};
    return TakeItem(item, facts);
}

int CRecycleBinResolver::TakeNtfsItem(FoundItem& item, CMFTEntry& entry)
{
    if (!IsRecycleBinFolder(item.FolderPath))
        return kNotInBin;
    item.Size = entry.GetDataSize();
    const ItemFacts facts{
        entry.GetFileName(), L"desktop.ini", true, [&](uint64_t size, std::vector<uint8_t>& data) {
            data.assign(size, 0);
            return entry.ReadData(data.data(), data.size(), 0, static_cast<uint32_t>(size)) == 0 &&
                   entry.LastReadComplete();
        }};
    return TakeItem(item, facts);
}

int CRecycleBinResolver::ResolvePending(std::vector<FoundItem>& output, CLogicalDisk& disk,
                                        const StopTest& stopped)
{
    return ResolvePending(output, disk.GetSourceName(), stopped);
}
