#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace robustness {

// One on-disk structure of an image: where it lies and what it is.
struct Structure
{
    uint64_t Offset = 0;
    uint64_t Length = 0;
    std::string Kind; // "boot", "partition", "fat", "folder", "mft", "index", "bin"
};

// The structures a search reads, found from the boot sectors and partition sectors of the image and
// by the signatures of MFT records, index blocks, FAT folders and recycle-bin index files.
std::vector<Structure> FindStructures(const std::vector<uint8_t>& image);

// One damaged variant: a few bytes flipped, ranges zeroed or filled with large values, or one
// structure copied over another. The same seed gives the same variant.
struct Damage
{
    std::vector<std::string> Steps; // what was done, for the failure message
};
Damage DamageImage(std::vector<uint8_t>& image, const std::vector<Structure>& structures, uint64_t seed);

} // namespace robustness
