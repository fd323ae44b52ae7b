/*
 * Reads and checks FAT and NTFS boot sectors and finds the sector a volume is opened by.
 * RecogniseBootSector picks the kind by its mark, and ReadBootSectorFields pulls that kind's
 * little-endian fields. LayOutFat, NtfsVolumeBytes and NtfsRecordSize derive geometry from those
 * fields. When sector 0 fails IsUsableBootSector, FindVolumeBootSector reads the places
 * BootSectorCopyPlaces lists through the caller's read function. It takes the first sector that
 * IsBootSectorCopyAt or the unnamed-FAT32 test accepts.
 */
#include "disk/BootSector.h"

#include <algorithm>
#include <cstring>

#include "foundation/ByteOrder.h"

using ondrevo::LoadU16LE;
using ondrevo::LoadU32LE;
using ondrevo::LoadU64LE;

namespace {

constexpr uint64_t kFat12MaxClusters = 0xFF6; // 4084 data clusters and the two reserved entries
constexpr uint64_t kFat16MaxClusters = 0xFFEF;
constexpr uint64_t kFat32MaxClusters = 0xFFFFFF;
constexpr uint64_t kLargestRecord = 0x10000;
constexpr uint32_t kFallbackRecord = 1024;

// Compares exactly 8 bytes, so each mark is passed space-padded to 8 characters.
bool HasMark(const uint8_t* sector, unsigned offset, const char* mark)
{
    return std::memcmp(sector + offset, mark, 8) == 0;
}

} // namespace

FileSystemKind RecogniseBootSector(const uint8_t* sector512)
{
    // Order matters: NTFS is tested first, and FAT32's mark at 0x52 before the marks at 0x36, so a
    // sector carrying several marks takes the earliest match.
    if (HasMark(sector512, 0x03, "NTFS    "))
        return FileSystemKind::NTFS;
    if (HasMark(sector512, 0x52, "FAT32   "))
        return FileSystemKind::FAT32;
    if (HasMark(sector512, 0x36, "FAT16   "))
        return FileSystemKind::FAT16;
    if (HasMark(sector512, 0x36, "FAT12   ") || HasMark(sector512, 0x36, "FAT     "))
        return FileSystemKind::FAT12;
    return FileSystemKind::Unknown;
}

BootSectorFields ReadBootSectorFields(const uint8_t* sector)
{
    BootSectorFields fields;
    fields.FileSystem = RecogniseBootSector(sector);
    fields.BytesPerSector = LoadU16LE(sector + 0x0B);
    fields.SectorsPerCluster = sector[0x0D];
    switch (fields.FileSystem) {
    case FileSystemKind::FAT12:
    case FileSystemKind::FAT16:
    case FileSystemKind::FAT32: {
        const bool fat32 = fields.FileSystem == FileSystemKind::FAT32;
        fields.ReservedSectors = LoadU16LE(sector + 0x0E);
        fields.FatCount = sector[0x10];
        fields.RootEntryCount = LoadU16LE(sector + 0x11);
        const uint16_t smallTotal = LoadU16LE(sector + 0x13);
        // A 16-bit total of 0 sends the count to the 32-bit field: a 4 GiB volume of 512-byte
        // sectors states 0 here and 8388608 at 0x20.
        fields.TotalSectors = smallTotal != 0 ? smallTotal : LoadU32LE(sector + 0x20);
        fields.FatSize = fat32 ? LoadU32LE(sector + 0x24) : LoadU16LE(sector + 0x16);
        if (fat32) {
            fields.RootCluster = LoadU32LE(sector + 0x2C);
            fields.BootCopySector = LoadU16LE(sector + 0x32);
        }
        fields.SerialNumber = LoadU32LE(sector + (fat32 ? 0x43 : 0x27));
        break;
    }
    case FileSystemKind::NTFS:
        fields.TotalSectors = LoadU64LE(sector + 0x28);
        fields.MftCluster = LoadU64LE(sector + 0x30);
        if (fields.MftCluster == 0)
            fields.MftCluster = 32;
        fields.MftMirrorCluster = LoadU64LE(sector + 0x38);
        fields.MftRecordByte = static_cast<int8_t>(sector[0x40]);
        fields.IndexRecordByte = static_cast<int8_t>(sector[0x44]);
        fields.SerialNumber = LoadU64LE(sector + 0x48);
        break;
    default:
        break;
    }
    return fields;
}

FatLayout LayOutFat(const BootSectorFields& fields, uint32_t sectorSize)
{
    FatLayout layout;
    const uint64_t fatSectors = uint64_t{fields.FatCount} * fields.FatSize;
    const uint64_t tableBytes = uint64_t{fields.FatSize} * sectorSize;
    // A zero sector size only comes from a damaged sector; it must not divide.
    const uint64_t rootSectors = sectorSize != 0 ? uint64_t{fields.RootEntryCount} * 32 / sectorSize : 0;
    if (fields.FileSystem == FileSystemKind::FAT32) {
        layout.EntryWidth = 4;
        // Entries are counted from the table's bytes, then capped: a 4000-sector FAT of 512-byte
        // sectors holds 2048000 bytes, which is 512000 four-byte entries.
        layout.ClusterCount = std::min(tableBytes / 4, kFat32MaxClusters);
        layout.RootLocation = fields.RootCluster;
        layout.FirstDataSector = fields.ReservedSectors + fatSectors + rootSectors;
        return layout;
    }
    // Reserved sectors and FATs of a FAT12 or FAT16 volume fit 32 bits (16-bit fields).
    layout.RootLocation = static_cast<uint32_t>(fields.ReservedSectors + fatSectors);
    layout.FirstDataSector = layout.RootLocation + rootSectors;
    if (fields.FileSystem == FileSystemKind::FAT16) {
        layout.EntryWidth = 2;
        layout.ClusterCount = std::min(tableBytes / 2, kFat16MaxClusters);
    } else {
        // FAT12 packs two entries into three bytes: 9 sectors of 512 bytes give 4608 * 2 / 3 =
        // 3072 entries.
        layout.ClusterCount = std::min(tableBytes * 2 / 3, kFat12MaxClusters);
    }
    return layout;
}

uint64_t NtfsVolumeBytes(const BootSectorFields& fields, uint32_t sectorSize)
{
    // The product is checked against UINT64_MAX before multiplying; a sectorSize of 0 skips the
    // check and gives 0.
    return sectorSize != 0 && fields.TotalSectors > UINT64_MAX / sectorSize
               ? UINT64_MAX
               : fields.TotalSectors * sectorSize;
}

uint32_t NtfsRecordSize(int8_t value, uint64_t clusterBytes)
{
    // A byte of -10 gives 1 << 10 = 1024 bytes. A byte of 2 with 4096-byte clusters gives 8192. A
    // byte of 0 gives 0.
    const uint64_t size = value < 0 ? (value <= -17 ? kLargestRecord + 1 : uint64_t{1} << -value)
                                    : static_cast<uint64_t>(value) * clusterBytes;
    return size > kLargestRecord ? kFallbackRecord : static_cast<uint32_t>(size);
}

namespace {

bool IsPowerOfTwo(uint64_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

bool IsUsableBootSector(const uint8_t* sector)
{
    // The signature in the last two bytes is checked before any field is read.
    if (sector[510] != 0x55 || sector[511] != 0xAA)
        return false;
    const BootSectorFields fields = ReadBootSectorFields(sector);
    // These bounds also make SectorsPerCluster nonzero, which the NTFS division below relies on.
    if (fields.BytesPerSector < 512 || fields.BytesPerSector > 4096 || !IsPowerOfTwo(fields.BytesPerSector) ||
        !IsPowerOfTwo(fields.SectorsPerCluster))
        return false;
    switch (fields.FileSystem) {
    case FileSystemKind::FAT16:
    case FileSystemKind::FAT32: {
        if (fields.ReservedSectors == 0 || fields.FatCount == 0 || fields.FatSize == 0)
            return false;
        const uint64_t tables = fields.ReservedSectors + uint64_t{fields.FatCount} * fields.FatSize;
        if (fields.TotalSectors <= tables)
            return false;
        if (fields.FileSystem == FileSystemKind::FAT16)
            return fields.RootEntryCount != 0;
        return fields.RootCluster >= 2 && fields.BootCopySector < fields.ReservedSectors;
    }
    case FileSystemKind::NTFS:
        // The $MFT's cluster must lie below the count of whole clusters the volume states.
        return fields.TotalSectors != 0 && fields.MftCluster < fields.TotalSectors / fields.SectorsPerCluster;
    default:
        return false;
    }
}

bool IsBootSectorCopyAt(const uint8_t* sector, uint64_t at)
{
    if (at == 0 || !IsUsableBootSector(sector))
        return false;
    const BootSectorFields fields = ReadBootSectorFields(sector);
    // FAT32: the copy field must name the sector the copy was read from. NTFS: the copy follows
    // the counted sectors, so a copy read at sector 1000000 must state 1000000 sectors.
    if (fields.FileSystem == FileSystemKind::FAT32)
        return fields.BootCopySector == at;
    return fields.FileSystem == FileSystemKind::NTFS && fields.TotalSectors == at;
}

bool NamesNoFat32CopyPlace(const BootSectorFields& fields)
{
    return fields.FileSystem == FileSystemKind::FAT32 &&
           (fields.BootCopySector == 0 || fields.BootCopySector >= fields.ReservedSectors);
}

bool StartsAFat(const uint8_t* sector512, FileSystemKind kind)
{
    if (kind == FileSystemKind::FAT16) {
        const uint16_t first = LoadU16LE(sector512);
        // High byte 0xFF and a low media byte of 0xF0 or more, as in 0xFFF8.
        return (first & 0xFF00) == 0xFF00 && (first & 0xFF) >= 0xF0;
    }
    if (kind == FileSystemKind::FAT32) {
        const uint32_t first = LoadU32LE(sector512);
        // The top 4 bits are masked off, so 0x0FFFFFF8 and 0xFFFFFFF8 both pass.
        return (first & 0x0FFFFF00) == 0x0FFFFF00 && (first & 0xFF) >= 0xF0;
    }
    return false;
}

std::vector<uint64_t> BootSectorCopyPlaces(uint64_t volumeSectors, uint64_t namedFat32Copy)
{
    std::vector<uint64_t> places;
    // Drops 0 and duplicates but keeps the first order, so a named place equal to 6 or to the last
    // sector stays first.
    const auto add = [&places](uint64_t place) {
        if (place != 0 && std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(place);
    };
    add(namedFat32Copy);
    if (kUsualFat32BootCopySector < volumeSectors)
        add(kUsualFat32BootCopySector);
    if (volumeSectors != 0) {
        // A volume of 2048 sectors lists 2047 and 2048. Whether 2048 is read depends on
        // readableSectors, which the caller checks.
        add(volumeSectors - 1);
        add(volumeSectors);
    }
    return places;
}

namespace {

// A usable FAT32 boot sector at the usual place of the copy that names no place for it, of a volume
// whose first FAT begins where the sector says, counted from the volume's start.
bool IsUnnamedFat32CopyAt(const uint8_t* sector, uint64_t at, uint32_t sectorSize, uint64_t readableSectors,
                          const std::function<bool(uint64_t sector, uint8_t* buffer)>& read)
{
    if (at != kUsualFat32BootCopySector || !IsUsableBootSector(sector))
        return false;
    const BootSectorFields fields = ReadBootSectorFields(sector);
    // The copy must match the disk's sector size. Its reserved sectors must reach past sector 6
    // and still start inside the readable sectors, so the FAT read below stays in range.
    if (!NamesNoFat32CopyPlace(fields) || fields.BytesPerSector != sectorSize ||
        fields.ReservedSectors <= at || fields.ReservedSectors >= readableSectors)
        return false;
    std::vector<uint8_t> fat(sectorSize);
    // The deciding test is that the sector right after the reserved ones begins a FAT32 table; a
    // failed read rejects the copy.
    return read(fields.ReservedSectors, fat.data()) && StartsAFat(fat.data(), FileSystemKind::FAT32);
}

} // namespace

VolumeBootSector FindVolumeBootSector(uint32_t sectorSize, uint64_t volumeSectors, uint64_t readableSectors,
                                      const std::function<bool(uint64_t sector, uint8_t* buffer)>& read)
{
    VolumeBootSector found;
    // At least 512 bytes, since the checks read up to offset 511 even when sectorSize is smaller.
    found.Sector.assign(std::max<uint32_t>(sectorSize, 512), 0);
    found.FirstSectorRead = read(0, found.Sector.data());
    if (!found.FirstSectorRead)
        std::fill(found.Sector.begin(), found.Sector.end(), 0);
    const uint8_t* first = found.Sector.data();
    // FAT12 is taken from sector 0 even though IsUsableBootSector rejects it, since no copy is
    // looked for.
    if (found.FirstSectorRead &&
        (IsUsableBootSector(first) || RecogniseBootSector(first) == FileSystemKind::FAT12))
        return found;
    // A damaged sector 0 that still bears the FAT32 mark can still name its copy's place; any
    // other sector names none.
    const uint64_t named = found.FirstSectorRead && RecogniseBootSector(first) == FileSystemKind::FAT32
                               ? ReadBootSectorFields(first).BootCopySector
                               : 0;
    std::vector<uint64_t> places = BootSectorCopyPlaces(volumeSectors, named);
    // Only entries before copyPlaces can be taken; the middle sector appended after them is read
    // but never taken.
    const size_t copyPlaces = places.size();
    // The middle only tells whether the volume reads at all.
    places.push_back(volumeSectors / 2);
    std::vector<uint8_t> copy(found.Sector.size());
    for (size_t k = 0; k < places.size(); ++k) {
        const uint64_t at = places[k];
        if (at == 0 || at >= readableSectors || !read(at, copy.data()))
            continue;
        // Set by any successful read, the middle included, even when nothing is taken.
        found.ReadsElsewhere = true;
        if (k < copyPlaces && (IsBootSectorCopyAt(copy.data(), at) ||
                               IsUnnamedFat32CopyAt(copy.data(), at, sectorSize, readableSectors, read))) {
            found.Sector = std::move(copy);
            found.Place = at;
            return found;
        }
    }
    return found;
}
