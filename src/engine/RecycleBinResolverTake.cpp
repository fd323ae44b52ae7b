/*
 * Adapts the FAT and NTFS scanners to the resolver's shared take step. Each builds the item's
 * facts, including a callback that reads the item's data into a zero-filled buffer and lists the
 * byte ranges that could not be read, and then hands them to TakeItem. The disk overload of
 * ResolvePending only supplies the disk's source name.
 */
#include "disk/LogicalDisk.h"
#include "engine/RecycleBinResolver.h"
#include "filesystems/FatChain.h"
#include "filesystems/FatFolderReader.h"
#include "filesystems/MFTEntry.h"

int CRecycleBinResolver::TakeFatItem(FoundItem& item, const FatDirEntry& entry, CLogicalDisk& disk)
{
    // TakeItem uses item.Size as the caller set it. Here a failed index read drops the item
    // instead of holding it.
    const ItemFacts facts{entry.Name, L"DESKTOP.INI", false,
                          [&](uint64_t size, std::vector<uint8_t>& data, std::vector<UnreadableRun>& unread) {
                              data.assign(size, 0);
                              const int read =
                                  ReadFatChain(&disk, entry.FirstCluster, static_cast<uint32_t>(size),
                                               data.data(), nullptr, nullptr, &unread);
                              // A chain that met unreadable sectors still counts as read: zeros
                              // stand there and unread lists them, so only the records lying in
                              // them are lost.
                              return read == 0 || read == kFatSectorsUnreadable;
                          }};
    return TakeItem(item, facts);
}

int CRecycleBinResolver::TakeNtfsItem(FoundItem& item, CMFTEntry& entry)
{
    // Checked first, so an item outside any bin never has its data size looked up.
    if (!IsRecycleBinFolder(item.FolderPath))
        return kNotInBin;
    item.Size = entry.GetDataSize();
    // Unlike FAT, a failed index read keeps the item, so it is held as an ordinary bin file.
    const ItemFacts facts{entry.GetFileName(), L"desktop.ini", true,
                          [&](uint64_t size, std::vector<uint8_t>& data, std::vector<UnreadableRun>& unread) {
                              data.assign(size, 0);
                              if (entry.ReadData(data.data(), data.size(), 0, static_cast<uint32_t>(size)) !=
                                  0)
                                  return false;
                              // Taken only after a successful read, from that read.
                              unread = entry.LastReadUnread();
                              return true;
                          }};
    return TakeItem(item, facts);
}

int CRecycleBinResolver::ResolvePending(std::vector<FoundItem>& output, CLogicalDisk& disk,
                                        const StopTest& stopped)
{
    return ResolvePending(output, disk.GetSourceName(), stopped);
}
