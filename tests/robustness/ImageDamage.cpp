/*
 * Finds the on-disk structures of a raw image and damages them at random to make test variants.
 * FindStructures walks the image one 512-byte sector at a time, matching boot sectors, partition
 * sectors and record signatures, and for FAT boot sectors and sector 0 adds the structures they
 * point to through the helpers. Each result is an offset, a length clipped to the image, and a
 * kind. DamageImage takes that list and a seed, applies one to six damage steps aimed at listed
 * structures, and describes each step as text.
 */
#include "ImageDamage.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "foundation/ByteOrder.h"

using ondrevo::LoadU16LE;
using ondrevo::LoadU32LE;
using ondrevo::LoadU64LE;

namespace robustness {

namespace {

// The scan's step: signatures are looked for only at multiples of this, and boot and partition
// sectors are taken as this long.
constexpr uint64_t kSector = 512;

// True only when the whole text lies inside the image and matches there; the bounds test comes
// first so memcmp never reads past the end. The terminating zero is not compared.
bool Has(const std::vector<uint8_t>& image, uint64_t offset, const char* text)
{
    const size_t length = std::strlen(text);
    return offset + length <= image.size() && std::memcmp(&image[offset], text, length) == 0;
}

// Drops a structure that starts at or past the end or is empty, and clips its length to the image,
// so each entry holds at least one indexable byte. Example: offset 1000 and length 100 in a
// 1024-byte image is kept with length 24.
void Add(std::vector<Structure>& found, const std::vector<uint8_t>& image, uint64_t offset, uint64_t length,
         const char* kind)
{
    if (offset >= image.size() || length == 0)
        return;
    found.push_back({offset, std::min<uint64_t>(length, image.size() - offset), kind});
}

// The FAT copies and the root folder of a FAT boot sector at offset.
void AddFatVolume(std::vector<Structure>& found, const std::vector<uint8_t>& image, uint64_t offset)
{
    const uint8_t* boot = &image[offset];
    const uint64_t sectorSize = LoadU16LE(boot + 0x0B);
    // With a zero sector size no offset past the boot sector can be derived, so only the boot
    // sector itself stays listed.
    if (sectorSize == 0)
        return;
    const uint64_t reserved = LoadU16LE(boot + 0x0E);
    const uint64_t fats = boot[0x10];
    const uint64_t rootEntries = LoadU16LE(boot + 0x11);
    // This test decides both where the FAT size is read (32 bits at 0x24 or 16 bits at 0x16) and
    // whether a root folder is added after the FATs.
    const bool fat32 = Has(image, offset + 0x52, "FAT32");
    const uint64_t fatSize = fat32 ? LoadU32LE(boot + 0x24) : LoadU16LE(boot + 0x16);
    // At most two copies are added, whatever the count says. Copy n starts after the reserved
    // sectors and n whole FATs: with 32 reserved sectors, a FAT of 100 sectors and 512-byte
    // sectors, copy 1 lies at offset + 67584. Each is cut to 16 sectors.
    for (uint64_t copy = 0; copy < fats && copy < 2; ++copy) {
        const uint64_t start = offset + (reserved + copy * fatSize) * sectorSize;
        // The start of each copy holds the chains of the files a small volume has.
        Add(found, image, start, std::min<uint64_t>(fatSize * sectorSize, 16 * kSector), "fat");
    }
    // Without FAT32 the root folder is taken to follow all the FAT copies, rootEntries entries of
    // 32 bytes each.
    if (!fat32)
        Add(found, image, offset + (reserved + fats * fatSize) * sectorSize, rootEntries * 32, "folder");
}

// Sector 0 and the links of an extended chain of a partition sector at offset 0.
void AddPartitionSectors(std::vector<Structure>& found, const std::vector<uint8_t>& image)
{
    Add(found, image, 0, kSector, "partition");
    // Sectors already visited: a chain whose links point back stops at the repeat instead of
    // looping.
    std::set<uint64_t> seen;
    for (int slot = 0; slot < 4; ++slot) {
        // The four 16-byte entries at 0x1BE; only entries of the three types tested below are
        // followed as a chain.
        const uint8_t* entry = &image[0x1BE + 16 * slot];
        const uint8_t type = entry[4];
        if (type != 0x05 && type != 0x0F && type != 0x85)
            continue;
        // Link pointers are numbered from this first sector: each next link is the entry's start
        // added to it, not to the current link.
        const uint64_t extended = LoadU32LE(entry + 8);
        uint64_t link = extended;
        // Stops after 256 links, when a link's sector would not fit in the image, or at a sector
        // already seen.
        for (int step = 0; step < 256 && link * kSector + kSector <= image.size() && seen.insert(link).second;
             ++step) {
            Add(found, image, link * kSector, kSector, "partition");
            uint64_t next = 0;
            // When several entries of one link qualify, the last one sets next.
            for (int linkSlot = 0; linkSlot < 4; ++linkSlot) {
                const uint8_t* linkEntry = &image[link * kSector + 0x1BE + 16 * linkSlot];
                if (linkEntry[4] == 0x05 || linkEntry[4] == 0x0F)
                    next = extended + LoadU32LE(linkEntry + 8);
            }
            // A link with no qualifying entry ends the chain.
            if (next == 0)
                break;
            link = next;
        }
    }
}

} // namespace

std::vector<Structure> FindStructures(const std::vector<uint8_t>& image)
{
    std::vector<Structure> found;
    // An image shorter than one sector has nothing to match, and the sector-0 reads below need a
    // whole sector.
    if (image.size() < kSector)
        return found;
    // The length given to MFT records until an NTFS boot sector is met; it then holds for every
    // later sector, so records before any boot sector keep 1024.
    uint32_t recordSize = 1024;
    for (uint64_t at = 0; at + kSector <= image.size(); at += kSector) {
        // Branches are tried in order and a sector matches at most one; a signed sector that is
        // neither NTFS nor FAT counts as a partition sector only at offset 0.
        const bool signed55aa = image[at + 510] == 0x55 && image[at + 511] == 0xAA;
        if (signed55aa && Has(image, at + 3, "NTFS    ")) {
            Add(found, image, at, kSector, "boot");
            // Read as signed: values -1 to -16 give a size of 2 to the power of the negated value,
            // so -10 gives 1024; other values leave the size as it was.
            const int8_t size = static_cast<int8_t>(image[at + 0x40]);
            if (size < 0 && size > -17)
                recordSize = 1u << -size;
        } else if (signed55aa && (Has(image, at + 0x36, "FAT") || Has(image, at + 0x52, "FAT32"))) {
            Add(found, image, at, kSector, "boot");
            AddFatVolume(found, image, at);
        } else if (signed55aa && at == 0) {
            AddPartitionSectors(found, image);
        } else if (Has(image, at, "FILE")) {
            Add(found, image, at, recordSize, "mft");
        } else if (Has(image, at, "INDX")) {
            Add(found, image, at, 4096, "index");
        } else if (Has(image, at, ".          ") && Has(image, at + 32, "..         ")) {
            Add(found, image, at, 4 * kSector, "folder");
        } else if (Has(image, at, "\x05\0\0\0") && LoadU32LE(&image[at + 12]) == 800) {
            Add(found, image, at, 20 + 800, "bin"); // INFO2
        } else if ((Has(image, at, "\x01\0\0\0\0\0\0\0") || Has(image, at, "\x02\0\0\0\0\0\0\0")) &&
                   LoadU64LE(&image[at + 16]) > 0x01A0000000000000ull &&
                   LoadU64LE(&image[at + 16]) < 0x0200000000000000ull) {
            Add(found, image, at, 544, "bin"); // $I: version, size, deletion time
        }
    }
    return found;
}

Damage DamageImage(std::vector<uint8_t>& image, const std::vector<Structure>& structures, uint64_t seed)
{
    Damage damage;
    if (structures.empty())
        return damage;
    // The same seed yields the same draws in the same order, so the calls of below must keep their
    // order: adding, removing or moving one changes the variant every seed makes.
    std::mt19937_64 random(seed);
    // A draw in [0, limit); a zero limit gives 0 rather than a division by zero.
    auto below = [&random](uint64_t limit) { return limit == 0 ? 0 : random() % limit; };
    const uint64_t steps = 1 + below(6);
    for (uint64_t step = 0; step < steps; ++step) {
        const Structure& target = structures[below(structures.size())];
        // For structures from FindStructures, whose lengths are at least 1, position lies inside
        // the target, so room is at least 1 and each ranged kind below writes 1 to room bytes from
        // there.
        const uint64_t position = target.Offset + below(target.Length);
        const uint64_t room = target.Offset + target.Length - position;
        std::string what;
        switch (below(5)) {
        case 0: { // flipped bytes
            const uint64_t count = 1 + below(8);
            for (uint64_t i = 0; i < count; ++i)
                image[target.Offset + below(target.Length)] ^= static_cast<uint8_t>(1 + below(255));
            what = "flip " + std::to_string(count);
            break;
        }
        case 1: { // a zeroed range
            const uint64_t length = 1 + below(std::min<uint64_t>(room, 1024));
            std::fill_n(image.begin() + static_cast<ptrdiff_t>(position), length, 0);
            what = "zero " + std::to_string(length);
            break;
        }
        case 2: { // a field set to a large value
            // Four or eight bytes, cut to what is left of the structure from position.
            const uint64_t length = std::min<uint64_t>(room, below(2) ? 4 : 8);
            std::fill_n(image.begin() + static_cast<ptrdiff_t>(position), length, below(2) ? 0xFF : 0x7F);
            what = "large " + std::to_string(length);
            break;
        }
        case 3: { // the whole structure copied from another one
            // The source may be the target itself, which leaves it as it was. The bytes go through
            // a temporary so overlapping source and target are copied as they stood before the
            // step.
            const Structure& source = structures[below(structures.size())];
            const uint64_t length = std::min(source.Length, target.Length);
            std::vector<uint8_t> copy(image.begin() + static_cast<ptrdiff_t>(source.Offset),
                                      image.begin() + static_cast<ptrdiff_t>(source.Offset + length));
            std::copy(copy.begin(), copy.end(), image.begin() + static_cast<ptrdiff_t>(target.Offset));
            what = "copy " + source.Kind + "@" + std::to_string(source.Offset);
            break;
        }
        default: { // random bytes over a range
            const uint64_t length = 1 + below(std::min<uint64_t>(room, 64));
            for (uint64_t i = 0; i < length; ++i)
                image[position + i] = static_cast<uint8_t>(random());
            what = "random " + std::to_string(length);
            break;
        }
        }
        // Example: "zero 12 in mft@4096+300", the damage, then the structure's kind and offset,
        // then the position within it.
        damage.Steps.push_back(what + " in " + target.Kind + "@" + std::to_string(target.Offset) + "+" +
                               std::to_string(position - target.Offset));
    }
    return damage;
}

} // namespace robustness
