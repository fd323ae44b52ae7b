#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/SectorRangeRead.h"
#include "filesystems/DataReader.h"

class CLogicalDisk;

// One parsed 32-byte FAT folder entry; deleted entries are kept.
struct FatDirEntry
{
    std::wstring Name; // the long name when one preceded the entry, else the 8.3 name
    uint32_t FirstCluster = 0;
    bool Deleted = false; // first byte 0xE5
    uint16_t CreationDate = 0;
    uint16_t CreationTime = 0;
    uint16_t WriteDate = 0;
    uint16_t WriteTime = 0;
    uint16_t LastAccessDate = 0;
    uint32_t Size = 0;
    uint32_t Attributes = 0;
};

// Whether a folder is its volume's root, which alone has no "." and ".." entries. Said by the caller:
// a FAT16 root lies in sectors of its own, so its place is a sector number that a folder's first
// cluster may equal.
enum class FatFolderPlace { Root, Subfolder };

// Turns the bytes of one FAT16 or FAT32 folder into entries, long names assembled.
class CFatFolderReader
{
public:
    CFatFolderReader(const uint8_t* bytes, uint32_t count, FatFolderPlace place, CLogicalDisk* disk,
                     bool fat32);
    ~CFatFolderReader();
    CFatFolderReader(const CFatFolderReader&) = delete;
    CFatFolderReader& operator=(const CFatFolderReader&) = delete;

    // Appends the folder's entries; the vector's size, 0 when a folder other than the root does
    // not begin with its "." and ".." entries (how folder clusters are told from other data), -1
    // without bytes or disk.
    int ReadEntries(std::vector<FatDirEntry>& entries);
    // Byte ranges of the folder's bytes whose sectors could not be read: their zeros are no end
    // mark, so the entries after them are read; a folder whose first entries are among them is
    // taken as a folder without its "." and ".." entries.
    void SkipUnreadable(std::vector<UnreadableRun> runs) { m_unreadable = std::move(runs); }

private:
    bool IsUnreadable(uint64_t entry) const;

    std::vector<UnreadableRun> m_unreadable;
    CDataReader m_reader;
    bool m_fat32;
    CLogicalDisk* m_disk;
    FatFolderPlace m_place;
};
