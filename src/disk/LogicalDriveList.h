#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/DiskSource.h"

// One drive letter as the disk pages offer it.
struct LogicalDriveInfo
{
    char DriveLetter = 0;
    std::wstring VolumeLabel; // at most 255 characters
    uint32_t DriveType = 0;   // 2 removable, 3 fixed, 5 CD-ROM
    FileSystemKind FileSystem = FileSystemKind::Unknown;
    uint64_t Size = 0;  // total bytes of the volume
    bool Valid = false; // false when a query failed (no medium, unreadable); the pages skip it
};

// The machine's drive letters in order; 0, or -1 when memory for a record could not be had
// (drives is then left empty).
int GetLogicalDiskList(std::vector<LogicalDriveInfo>& drives);

// An entry of the drive map (ONDREVO_DRIVE_MAP) that gives the disk pages nothing to offer.
struct UnusableDriveMapEntry
{
    enum class Reason {
        CouldNotOpen,   // the file is missing or may not be read
        NotADiskImage,  // empty, a letter's file holds no FAT or NTFS volume, or a disk's file is no
                        // disk image as "Open disk image..." judges one
        WholeDisk,      // a letter's file holds a partitioned disk, which belongs under "#N="
        NotAFileOrDisk, // a FIFO, a socket, a character device or a folder
        NotADriveLetterOrDiskNumber, // the entry names no letter or "#N", or no file
        Unreadable,                  // a disk's file none of whose sectors read (Error says why)
    };
    std::string Entry; // as the map writes it: "C=/images/volume.img", "#0=/images/disk.img"
    Reason Why = Reason::CouldNotOpen;
    int Error = 0; // the read's error number, for Unreadable
};

// The drive map's unusable entries: letters, then disk numbers, then the entries that do not parse;
// empty while the machine's devices are listed.
std::vector<UnusableDriveMapEntry> GetUnusableDriveMapEntries();

// Why the whole disk "#N=path" of the drive map gives nothing to search, if it gives something. A
// block device is a disk; a file must be a disk image, or whole sectors starting with a blank one
// (a disk whose partition table was wiped).
// A file whose sector 0 fails is taken as one whose sector 0 is blank, unless no sector of it reads
// (Unreadable, with the read's error number in readError when given).
std::optional<UnusableDriveMapEntry::Reason> WholeDiskEntryProblem(const std::string& path,
                                                                   int* readError = nullptr);

// The user-facing name of a source in the current language: "Logical disk (C:)",
// "Physical disk 0 / Logical disk 63", "Physical disk (\"disk1.img\")" and their sisters.
std::wstring GetDiskSourceDisplayName(const DiskSource& source);
