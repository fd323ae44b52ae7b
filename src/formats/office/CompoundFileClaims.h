#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

// The sectors of one source that compound files' structures (DIFAT, FAT, mini FAT, directory and
// mini stream sectors) were read from, and the file each belongs to (its header's place in the
// source). No two real files share them. A raw pass meets headers whose sector numbers, relative to
// each header, all name one far FAT or one directory: parsing each of them would read those sectors
// once per header. A header whose structures meet another file's is not parsed further: it is no
// compound file of its own. Shared by the threads of one pass.
class CCompoundFileClaims
{
public:
    // Sectors kept at most; past that the claims start afresh.
    static constexpr size_t kMostSectors = size_t{1} << 18;

    // Whether the sector at position (in the source) is free or the file's at owner already; if
    // free, it becomes that file's.
    bool Claim(uint64_t owner, uint64_t position);

private:
    std::mutex m_mutex;
    std::unordered_map<uint64_t, uint64_t> m_owners; // sector position -> owner
};
