#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Turns the bytes of one FAT16 or FAT32 folder into entries, long names assembled.
class CFatFolderReader
{
public:
    // folderFirstCluster is the disk's root location for the root folder.
    CFatFolderReader(const uint8_t* bytes, uint32_t count, uint32_t folderFirstCluster, CLogicalDisk* disk,
                     bool fat32);
    ~CFatFolderReader();
    CFatFolderReader(const CFatFolderReader&) = delete;
    CFatFolderReader& operator=(const CFatFolderReader&) = delete;

    // Appends the folder's entries; the vector's size, 0 when a folder other than the root does
    // not begin with its "." and ".." entries (how folder clusters are told from other data), -1
    // without bytes or disk.
    int ReadEntries(std::vector<FatDirEntry>& entries);

private:
    CDataReader m_reader;
    bool m_fat32;
    CLogicalDisk* m_disk;
    uint32_t m_firstCluster;
};
