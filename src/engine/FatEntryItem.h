#pragma once

#include "disk/FoundItem.h"
#include "filesystems/FatFolderReader.h"

// The attribute bit of a FAT entry that names a folder.
inline constexpr uint32_t FatFolderAttribute = 0x10;

// The fields of a found item that a FAT folder entry gives: name, first cluster, size, DOS times in
// the volume's time format, folder flag and kind.
inline void FillItemFromFatEntry(FoundItem& item, const FatDirEntry& entry, FileSystemKind timeFormat)
{
    item.Name = entry.Name;
    item.FirstCluster = entry.FirstCluster;
    item.MftRecord = 0;
    item.Size = entry.Size;
    item.TimeFormat = timeFormat;
    item.Modified = PackDosDateTime(entry.WriteDate, entry.WriteTime);
    item.Created = PackDosDateTime(entry.CreationDate, entry.CreationTime);
    item.Accessed = entry.LastAccessDate;
    item.IsFolder = (entry.Attributes & FatFolderAttribute) != 0;
    item.ItemKind = item.IsFolder ? FoundItemKind::Folder : FoundItemKind::File;
    item.Selected = false;
}
