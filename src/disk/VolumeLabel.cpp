/*
 * Reads a volume's label from its disk, given its boot sector. For FAT it looks for the volume-id
 * entry in the root folder: the fixed root area on FAT12/16, the root's cluster chain on FAT32.
 * When none is found it falls back to the label field of the boot sector. For NTFS it reads the
 * volume record of $MFT, restores its update sequence and returns its name attribute. A short
 * read, an implausible size or a damaged structure gives an empty label, not an error.
 */
#include "disk/VolumeLabel.h"

#include <algorithm>
#include <set>
#include <vector>

#include "disk/BootSector.h"
#include "foundation/ByteOrder.h"
#include "platform/DeviceFile.h"
#include "platform/OemCodePage.h"
#include "platform/TextEncoding.h"

using ondrevo::LoadU16LE;
using ondrevo::LoadU32LE;

namespace {

constexpr size_t kEntryBytes = 32;
constexpr uint8_t kVolumeIdAttribute = 0x08;
constexpr uint8_t kFolderAttribute = 0x10;
constexpr uint8_t kLongNameAttribute = 0x0F;
// A FAT folder holds at most 65536 entries.
constexpr uint64_t kMaxFolderBytes = 65536 * kEntryBytes;
constexpr uint32_t kFat32EndOfChain = 0x0FFFFFF8;
constexpr uint32_t kVolumeRecord = 3;
constexpr uint32_t kVolumeNameType = 0x60;
constexpr uint32_t kEndOfAttributes = 0xFFFFFFFF;
constexpr uint32_t kUpdateStride = 512;

bool IsSectorSize(uint32_t bytes)
{
    // Powers of two from 256 to 4096 only: 512 passes, and 768 fails the power-of-two test.
    return bytes >= 256 && bytes <= 4096 && (bytes & (bytes - 1)) == 0;
}

bool ReadBytes(int fd, uint64_t position, std::vector<uint8_t>& buffer)
{
    // A short read counts as failure, so no label is taken from a partly filled buffer.
    return ondrevo::platform::ReadAt(fd, position, buffer.data(), buffer.size()) == buffer.size();
}

// An 11-byte FAT label in the OEM code page, blanks at the end cut off.
std::wstring OemLabel(const uint8_t* bytes)
{
    std::wstring label;
    for (size_t i = 0; i < 11; ++i)
        label += ondrevo::OemCharToWide(bytes[i]);
    const size_t last = label.find_last_not_of(L" ");
    // An all-blank label has no non-blank character, so npos erases it to empty.
    label.erase(last == std::wstring::npos ? 0 : last + 1);
    return label;
}

// Whether a run of folder entries held the label entry, ended the folder, or may be followed by more.
enum class EntryScan { Found, End, More };

EntryScan ScanForLabel(const std::vector<uint8_t>& entries, std::wstring& label)
{
    // Only whole 32-byte entries are scanned; any trailing partial entry is ignored.
    for (size_t at = 0; at + kEntryBytes <= entries.size(); at += kEntryBytes) {
        const uint8_t* entry = entries.data() + at;
        // A first byte of 0 marks the first never-used entry, so no later entry is looked at.
        if (entry[0] == 0x00)
            return EntryScan::End;
        const uint8_t attributes = entry[11];
        // Long-name entries have all four low attribute bits set, the volume-id bit among them, so
        // they must be skipped before the volume-id test.
        if (entry[0] == 0xE5 || attributes == kLongNameAttribute)
            continue;
        // An entry with both the volume-id and folder bits is not taken as the label.
        if ((attributes & (kVolumeIdAttribute | kFolderAttribute)) == kVolumeIdAttribute) {
            uint8_t name[11];
            std::copy(entry, entry + 11, name);
            // 0x05 stands for a first byte of 0xE5, which marks a deleted entry.
            if (name[0] == 0x05)
                name[0] = 0xE5;
            label = OemLabel(name);
            return EntryScan::Found;
        }
    }
    return EntryScan::More;
}

std::wstring FatRootLabel(int fd, const BootSectorFields& fields)
{
    const uint32_t sectorBytes = fields.BytesPerSector;
    const FatLayout layout = LayOutFat(fields, sectorBytes);
    std::wstring label;
    if (fields.FileSystem != FileSystemKind::FAT32) {
        // The FAT12/16 root is RootEntryCount entries at a fixed place, so 512 entries are 16384
        // bytes; found or not, label holds the result.
        std::vector<uint8_t> root(uint64_t{fields.RootEntryCount} * kEntryBytes);
        if (ReadBytes(fd, uint64_t{layout.RootLocation} * sectorBytes, root))
            ScanForLabel(root, label);
        return label;
    }
    const uint64_t clusterBytes = uint64_t{fields.SectorsPerCluster} * sectorBytes;
    if (clusterBytes == 0)
        return label;
    std::vector<uint8_t> cluster(clusterBytes);
    std::set<uint32_t> visited;
    // On FAT32, RootLocation is used as the root folder's first cluster number.
    uint32_t current = layout.RootLocation;
    // The chain ends at its end mark, a cluster outside the volume, one already read (a loop) or
    // the largest folder FAT allows.
    while (current >= 2 && current < layout.ClusterCount && visited.insert(current).second &&
           visited.size() * clusterBytes <= kMaxFolderBytes) {
        // Cluster 2 is the first of the data area, so cluster n starts (n - 2) clusters after
        // FirstDataSector.
        const uint64_t sector = layout.FirstDataSector + uint64_t{current - 2} * fields.SectorsPerCluster;
        if (!ReadBytes(fd, sector * sectorBytes, cluster))
            break;
        if (ScanForLabel(cluster, label) != EntryScan::More)
            break;
        uint8_t link[4] = {};
        // The cluster's 4-byte entry in the first FAT, which begins right after the reserved
        // sectors.
        const uint64_t linkAt = uint64_t{fields.ReservedSectors} * sectorBytes + uint64_t{current} * 4;
        if (ondrevo::platform::ReadAt(fd, linkAt, link, sizeof link) != sizeof link)
            break;
        // The top four bits of a FAT32 entry are not part of the cluster number.
        const uint32_t next = LoadU32LE(link) & 0x0FFFFFFF;
        if (next >= kFat32EndOfChain)
            break;
        current = next;
    }
    return label;
}

std::wstring FatBootLabel(const uint8_t* boot, FileSystemKind kind)
{
    // The label field sits at 0x47 on FAT32 and at 0x2B on FAT12/16; "NO NAME" stands for no
    // label.
    const std::wstring label = OemLabel(boot + (kind == FileSystemKind::FAT32 ? 0x47 : 0x2B));
    return label == L"NO NAME" ? std::wstring() : label;
}

// Puts the sector ends an update sequence replaced back; false when one does not carry the
// sequence number (a torn or damaged record).
bool ApplyUpdateSequence(std::vector<uint8_t>& record)
{
    const uint16_t offset = LoadU16LE(record.data() + 4);
    const uint16_t count = LoadU16LE(record.data() + 6);
    // count includes the sequence number itself, so count - 1 sector ends are checked: a 1024-byte
    // record with count 3 has bytes 510-511 and 1022-1023 compared, then replaced from sequence
    // bytes 2-5.
    if (count == 0 || uint64_t{offset} + uint64_t{count} * 2 > record.size() ||
        (uint64_t{count} - 1) * kUpdateStride > record.size())
        return false;
    const uint8_t* sequence = record.data() + offset;
    for (uint32_t i = 1; i < count; ++i) {
        uint8_t* end = record.data() + i * kUpdateStride - 2;
        if (end[0] != sequence[0] || end[1] != sequence[1])
            return false;
        end[0] = sequence[i * 2];
        end[1] = sequence[i * 2 + 1];
    }
    return true;
}

std::wstring NtfsVolumeName(int fd, const BootSectorFields& fields)
{
    const uint8_t perCluster = fields.SectorsPerCluster;
    // Values above 0x80 state the cluster size as a negative power of two.
    const uint64_t clusterBytes = perCluster <= 0x80       ? uint64_t{perCluster} * fields.BytesPerSector
                                  : 256 - perCluster <= 20 ? uint64_t{1} << (256 - perCluster)
                                                           : 0;
    if (clusterBytes == 0)
        return {};
    const uint32_t recordBytes = NtfsRecordSize(fields.MftRecordByte, clusterBytes);
    // A record under 512 bytes cannot hold an update sequence; the bound on MftCluster keeps the
    // byte position from overflowing.
    if (recordBytes < kUpdateStride || fields.MftCluster > UINT64_MAX / clusterBytes / 2)
        return {};
    std::vector<uint8_t> record(recordBytes);
    // The first records of $MFT lie together at its start.
    if (!ReadBytes(fd, fields.MftCluster * clusterBytes + uint64_t{kVolumeRecord} * recordBytes, record) ||
        record[0] != 'F' || record[1] != 'I' || record[2] != 'L' || record[3] != 'E' ||
        !ApplyUpdateSequence(record))
        return {};
    // Bytes in use come from offset 0x18 and the first attribute's offset from 0x14; used is
    // capped at the record size so no attribute is read past it.
    const uint32_t used = std::min<uint32_t>(LoadU32LE(record.data() + 0x18), recordBytes);
    for (uint32_t at = LoadU16LE(record.data() + 0x14); at + 24 <= used;) {
        const uint32_t type = LoadU32LE(record.data() + at);
        const uint32_t length = LoadU32LE(record.data() + at + 4);
        if (type == kEndOfAttributes || length < 24 || length > used - at)
            break;
        // A zero byte at 8 marks a resident attribute, whose value length (0x10) and offset (0x14)
        // are checked to lie inside the attribute.
        if (type == kVolumeNameType && record[at + 8] == 0) {
            const uint32_t valueLength = LoadU32LE(record.data() + at + 0x10);
            const uint16_t valueOffset = LoadU16LE(record.data() + at + 0x14);
            if (valueOffset > length || valueLength > length - valueOffset)
                return {};
            return ondrevo::Utf16LEToWide(record.data() + at + valueOffset, valueLength);
        }
        at += length;
    }
    return {};
}

} // namespace

std::wstring ReadVolumeLabel(int fd, const uint8_t* boot)
{
    const BootSectorFields fields = ReadBootSectorFields(boot);
    // The sector size is checked before any layout is derived from the boot sector.
    if (!IsSectorSize(fields.BytesPerSector))
        return {};
    switch (fields.FileSystem) {
    case FileSystemKind::FAT12:
    case FileSystemKind::FAT16:
    case FileSystemKind::FAT32: {
        const std::wstring root = FatRootLabel(fd, fields);
        return root.empty() ? FatBootLabel(boot, fields.FileSystem) : root;
    }
    case FileSystemKind::NTFS:
        return NtfsVolumeName(fd, fields);
    default:
        return {};
    }
}
