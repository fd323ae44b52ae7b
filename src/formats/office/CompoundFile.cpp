/*
 * Reads a compound file's allocation structures and copies stream contents out of it. Attach
 * records the reader and an optional claims object; Parse then reads the DIFAT (which lists the
 * FAT sectors), the FAT, the mini FAT and the directory in that order, since each step follows
 * links from the tables before it, and the first directory sector's root entry brings in the mini
 * stream. Sector n lies at byte (n + 1) × sector size. Each table, directory and mini stream
 * sector is offered to the claims object first, and the walks while parsing note the sectors met
 * so loops end.
 */
#include "formats/office/CompoundFile.h"

#include "filesystems/DataReader.h"
#include "formats/office/CompoundFileClaims.h"
#include "foundation/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF; // free sector, no sibling
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFirstSpecial = 0xFFFFFFFC; // this value and above end a list
constexpr uint32_t kHeaderDifatEntries = 109;
// Root entries stating a larger mini stream make ReadDirectory fail.
constexpr uint32_t kLargestRootStream = 0x7FFFFF;
constexpr uint32_t kDirEntrySize = 128;

// Reads count bytes at position; the part past the data reads as 0xCC. Returns the bytes that came
// from the data.
uint32_t ReadBlock(CDataReader& reader, uint64_t position, uint8_t* destination, uint32_t count)
{
    uint32_t done = 0;
    while (done < count) {
        uint32_t got = reader.Read(position + done, destination + done, count - done);
        // A zero-byte read ends the loop, which would otherwise spin forever on data that stops
        // short.
        if (got == 0)
            break;
        done += got;
    }
    std::memset(destination + done, 0xCC, count - done);
    return done;
}

// More than a third of the entries read so far being 0 means the table is not an allocation table.
bool TooManyZeros(uint64_t zeros, uint64_t total)
{
    // Cross-multiplied to stay in integers: 4 zeros among 12 entries gives 12 > 12, false, while 5
    // gives 15 > 12, true.
    return zeros * 3 > total;
}

// Fields sit at fixed little-endian offsets in the 128-byte entry: 32 UTF-16 name units, the name
// length at 64, type and colour bytes, sibling and child links, class id, state bits, two times,
// start sector and the size as low and high halves.
CompoundDirEntry DecodeDirEntry(const uint8_t* p)
{
    CompoundDirEntry e;
    for (int i = 0; i < 32; ++i)
        e.Name[i] = static_cast<char16_t>(ondrevo::LoadU16LE(p + 2 * i));
    e.NameLength = ondrevo::LoadU16LE(p + 64);
    e.EntryType = p[66];
    e.Colour = p[67];
    e.LeftSibling = ondrevo::LoadU32LE(p + 68);
    e.RightSibling = ondrevo::LoadU32LE(p + 72);
    e.Child = ondrevo::LoadU32LE(p + 76);
    std::memcpy(e.ClassId, p + 80, 16);
    e.StateBits = ondrevo::LoadU32LE(p + 96);
    e.CreationTime = ondrevo::LoadU64LE(p + 100);
    e.ModificationTime = ondrevo::LoadU64LE(p + 108);
    e.StartSector = ondrevo::LoadU32LE(p + 116);
    e.StreamSize = ondrevo::LoadU32LE(p + 120);
    e.StreamSizeHigh = ondrevo::LoadU32LE(p + 124);
    return e;
}

} // namespace

bool CompoundDirEntry::NameBeginsWith(std::u16string_view prefix) const
{
    // Name holds 32 units, so a longer prefix never matches; NameLength is not consulted.
    if (prefix.size() > 32)
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Name[i] != prefix[i])
            return false;
    return true;
}

// Nothing is read here; a second Attach replaces the tables, dropping what an earlier Parse built.
void CCompoundFile::Attach(CDataReader& reader, CCompoundFileClaims* claims)
{
    m_reader = &reader;
    m_claims = claims;
    m_dataLength = reader.GetViewLength();
    m_header = std::make_unique<CompoundHeader>();
    m_directory = std::make_unique<CompoundDirectory>();
    m_attached = true;
}

int CCompoundFile::GetEntryCount() const
{
    return m_directory ? static_cast<int>(m_directory->Entries.size()) : 0;
}

const CompoundDirEntry* CCompoundFile::GetEntry(int index) const
{
    if (!m_directory || index < 0 || index >= GetEntryCount())
        return nullptr;
    return &m_directory->Entries[static_cast<size_t>(index)];
}

bool CCompoundFile::Claim(uint32_t sector)
{
    // Without a claims object every sector passes; otherwise the claims object judges the range
    // from the view's start to byte (sector + 1) × sector size, e.g. 2048 bytes for sector 3 with
    // 512-byte sectors.
    return m_claims == nullptr ||
           m_claims->Claim(m_reader->GetViewStart(),
                           m_reader->GetViewStart() +
                               (static_cast<uint64_t>(sector) + 1) * m_header->SectorSize());
}

bool CCompoundFile::IsInsideData(uint32_t sector) const
{
    // Tests where the sector starts: with 512-byte sectors and 2048 bytes of data, sector 2 (at
    // 1536) is inside and sector 3 (at 2048) is not; a sector only partly present counts, and
    // ReadBlock fills its missing bytes with 0xCC.
    return (static_cast<uint64_t>(sector) + 1) * m_header->SectorSize() < m_dataLength;
}

int CCompoundFile::Parse()
{
    if (!m_attached)
        return -1;
    m_reader->SetLittleEndian(true);
    CompoundHeader& h = *m_header;
    h.SectorShift = m_reader->ReadU16(30) & 31;
    h.MiniSectorShift = m_reader->ReadU16(32) & 31;
    h.MiniStreamCutoff = m_reader->ReadU32(56);
    // Sectors are at most 64 KiB, and no real file uses less than 512. Content detection parses
    // every compound file it meets: the buffer is only as large as a sector.
    if (h.SectorShift < 9 || h.SectorShift > 16 || h.MiniSectorShift == 0 || h.MiniStreamCutoff == 0)
        return -1;
    // The shared buffer is sized once here; ReadDirectory and ReadSector read at most one sector
    // into it.
    m_directory->SectorBuffer.assign(h.SectorSize(), 0);
    if (!ReadDifat())
        return -1;
    if (!ReadFat())
        return -2;
    if (!ReadMiniFat())
        return -3;
    if (!ReadDirectory())
        return -4;
    return 0;
}

bool CCompoundFile::ReadDifat()
{
    CompoundHeader& h = *m_header;
    const uint32_t firstDifatSector = m_reader->ReadU32(68);
    const uint32_t difatSectorCount = m_reader->ReadU32(72);
    if (firstDifatSector < kFirstSpecial && firstDifatSector > m_dataLength)
        return false;

    int zeros = 0;
    // The header holds up to 109 FAT sector numbers from byte 76; the first special value ends the
    // list.
    for (uint32_t i = 0; i < kHeaderDifatEntries; ++i) {
        uint32_t sector = m_reader->ReadU32(76 + 4 * i);
        if (sector >= kFirstSpecial)
            break;
        if (!IsInsideData(sector)) {
            h.Fat.clear();
            return false;
        }
        h.Difat.push_back(sector);
        if (sector == 0 && ++zeros > 10)
            return false;
    }

    if (difatSectorCount != 0 && firstDifatSector != kEndOfChain) {
        // Each DIFAT sector holds sector size / 4 − 1 FAT sector numbers and ends with the next
        // DIFAT sector's number: 127 numbers in a 512-byte sector.
        const uint32_t perSector = h.SectorSize() / 4 - 1;
        std::vector<uint8_t> block(h.SectorSize());
        std::vector<bool> seen;
        uint32_t sector = firstDifatSector;
        for (uint32_t n = 0; n < difatSectorCount && sector != kEndOfChain; ++n) {
            // A chain that loops or leaves the data would append entries without end.
            if (sector >= kFirstSpecial || !IsInsideData(sector))
                break;
            // seen grows only to the highest sector met, which IsInsideData has already kept below
            // the data's sector count.
            if (sector >= seen.size())
                seen.resize(static_cast<size_t>(sector) + 1);
            if (seen[sector])
                break;
            seen[sector] = true;
            if (!Claim(sector))
                return false;
            ReadBlock(*m_reader, (static_cast<uint64_t>(sector) + 1) * h.SectorSize(), block.data(),
                      h.SectorSize());
            for (uint32_t k = 0; k < perSector; ++k)
                h.Difat.push_back(ondrevo::LoadU32LE(block.data() + 4 * k));
            sector = ondrevo::LoadU32LE(block.data() + 4 * perSector);
        }
    }
    // Unused slots at the end of the last DIFAT sector hold the free marker and are dropped.
    while (!h.Difat.empty() && h.Difat.back() == kNone)
        h.Difat.pop_back();
    return true;
}

bool CCompoundFile::ReadFat()
{
    CompoundHeader& h = *m_header;
    const uint32_t perSector = h.SectorSize() / 4;
    // Sector numbers beyond this would lie past 4 GiB, where no data we read can reach.
    const size_t largestFat = (uint64_t{1} << 32) / h.SectorSize();
    std::vector<uint8_t> block(h.SectorSize());
    // Each FAT sector is named once. A DIFAT that names one again is damaged from there on, and
    // would let a few KB of data grow a FAT of millions of entries.
    std::vector<bool> named(m_dataLength / h.SectorSize() + 1);
    uint64_t zeros = 0;
    for (uint32_t sector : h.Difat) {
        // Stopping here keeps the FAT read so far; only a refused claim or too many zeros make the
        // read fail.
        if (h.Fat.size() >= largestFat || sector >= named.size() || named[sector])
            break;
        named[sector] = true;
        if (!Claim(sector))
            return false;
        ReadBlock(*m_reader, (static_cast<uint64_t>(sector) + 1) * h.SectorSize(), block.data(),
                  h.SectorSize());
        for (uint32_t k = 0; k < perSector; ++k) {
            uint32_t value = ondrevo::LoadU32LE(block.data() + 4 * k);
            zeros += value == 0;
            h.Fat.push_back(value);
        }
        // Checked after each whole sector: a first 512-byte FAT sector with 43 or more zeros among
        // its 128 entries fails (129 > 128).
        if (TooManyZeros(zeros, h.Fat.size()))
            return false;
    }
    return true;
}

bool CCompoundFile::ReadMiniFat()
{
    CompoundHeader& h = *m_header;
    uint32_t sector = m_reader->ReadU32(60);
    const uint32_t sectorCount = m_reader->ReadU32(64);
    if (sector == kEndOfChain)
        return true;
    if (sector > m_dataLength)
        return false;

    const uint32_t perSector = h.SectorSize() / 4;
    std::vector<uint8_t> block(h.SectorSize());
    std::vector<bool> seen(h.Fat.size());
    uint64_t zeros = 0;
    for (uint32_t n = 0; n < sectorCount; ++n) {
        // A chain that loops or leaves the data would append entries without end.
        if (!IsInsideData(sector) || (sector < seen.size() && seen[sector]))
            break;
        if (!Claim(sector))
            return false;
        ReadBlock(*m_reader, (static_cast<uint64_t>(sector) + 1) * h.SectorSize(), block.data(),
                  h.SectorSize());
        for (uint32_t k = 0; k < perSector; ++k) {
            uint32_t value = ondrevo::LoadU32LE(block.data() + 4 * k);
            zeros += value == 0;
            h.MiniFat.push_back(value);
        }
        h.MiniFatSectors.push_back(sector);
        if (TooManyZeros(zeros, h.MiniFat.size()))
            return false;
        // A sector past the FAT has no next link and cannot be marked in seen, so the walk stops
        // after keeping it.
        if (sector >= h.Fat.size())
            break;
        seen[sector] = true;
        sector = h.Fat[sector];
    }
    return true;
}

bool CCompoundFile::ReadDirectory()
{
    CompoundHeader& h = *m_header;
    CompoundDirectory& dir = *m_directory;
    const uint32_t sectorSize = h.SectorSize();
    std::vector<bool> seen(h.Fat.size());
    // Header word at 48 names the first directory sector; any special value exceeds the FAT size,
    // so the walk does not start.
    uint32_t sector = m_reader->ReadU32(48);
    // Sectors past the data hold nothing but filler, so the chain ends there too.
    while (sector < h.Fat.size() && !seen[sector] && IsInsideData(sector)) {
        seen[sector] = true;
        if (!Claim(sector)) {
            dir.Entries.clear();
            return false;
        }
        ReadBlock(*m_reader, (static_cast<uint64_t>(sector) + 1) * sectorSize, dir.SectorBuffer.data(),
                  sectorSize);
        for (uint32_t off = 0; off + kDirEntrySize <= sectorSize; off += kDirEntrySize)
            dir.Entries.push_back(DecodeDirEntry(dir.SectorBuffer.data() + off));
        dir.Sectors.push_back(sector);
        // Equal only once the first directory sector is decoded, so the root checks and mini
        // stream load run a single time: after 4 entries with 512-byte sectors.
        if (dir.Entries.size() == sectorSize / kDirEntrySize) {
            const CompoundDirEntry& root = dir.Entries.front();
            if (!root.NameBeginsWith(u"Root") || root.LeftSibling != kNone || root.RightSibling != kNone ||
                root.StreamSize > kLargestRootStream) {
                dir.Entries.clear();
                return false;
            }
            if (!LoadMiniStream(root)) {
                dir.Entries.clear();
                return false;
            }
        }
        sector = h.Fat[sector];
    }
    return !dir.Entries.empty();
}

bool CCompoundFile::LoadMiniStream(const CompoundDirEntry& root)
{
    CompoundHeader& h = *m_header;
    const uint32_t sectorSize = h.SectorSize();
    std::vector<bool> seen(h.Fat.size());
    uint32_t sector = root.StartSector;
    bool beyondData = false;
    // Ends at end of chain or any other value past the FAT, or at a repeated sector.
    while (sector < h.Fat.size() && !seen[sector]) {
        if (!IsInsideData(sector)) {
            beyondData = true;
            break;
        }
        if (!Claim(sector))
            return false;
        seen[sector] = true;
        h.MiniStreamSectors.push_back(sector);
        sector = h.Fat[sector];
    }
    // A mini stream that leaves the data is not loaded, yet parsing goes on; ReadStream then
    // copies nothing for streams below the cutoff.
    if (beyondData || h.MiniStreamSectors.empty()) {
        h.MiniStream.clear();
        h.MiniStreamSize = 0;
        return true;
    }
    // A chain longer than the stated size is kept whole: the mini FAT may point into it. A stated
    // size past the chain holds no data, so only the chain is held (a few KB may claim 8 MB).
    const uint64_t chainBytes = static_cast<uint64_t>(h.MiniStreamSectors.size()) * sectorSize;
    h.MiniStream.assign(chainBytes, 0);
    // With a chain of 2 512-byte sectors and a stated size of 3000, 1024 bytes are held and
    // ReadStream fills bytes past them with zeros.
    h.MiniStreamSize = std::max<uint64_t>(root.StreamSize, chainBytes);
    uint64_t offset = 0;
    for (uint32_t s : h.MiniStreamSectors) {
        ReadBlock(*m_reader, (static_cast<uint64_t>(s) + 1) * sectorSize, h.MiniStream.data() + offset,
                  sectorSize);
        offset += sectorSize;
    }
    return true;
}

// Goes through the shared sector buffer, so count must not exceed one sector; only the bytes that
// came from the data reach destination, and copied counts them.
void CCompoundFile::ReadSector(uint32_t sector, uint32_t count, uint8_t* destination, uint32_t& copied)
{
    const uint32_t sectorSize = m_header->SectorSize();
    uint8_t* buffer = m_directory->SectorBuffer.data();
    copied = ReadBlock(*m_reader, (static_cast<uint64_t>(sector) + 1) * sectorSize, buffer, count);
    std::memcpy(destination, buffer, copied);
}

int CCompoundFile::ReadStream(const CompoundDirEntry& entry, uint8_t* buffer, uint32_t length)
{
    if (!m_attached || !buffer)
        return 0;
    const CompoundHeader& h = *m_header;
    uint64_t copied = 0;
    // Streams at or above the cutoff follow the FAT through ordinary sectors; smaller ones follow
    // the mini FAT through the mini stream.
    if (entry.StreamSize >= h.MiniStreamCutoff) {
        uint32_t sector = entry.StartSector;
        while (copied < length) {
            uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(h.SectorSize(), length - copied));
            uint32_t got = 0;
            ReadSector(sector, wanted, buffer + copied, got);
            copied += got;
            // A short read means the data ended, and a sector past the FAT has no next link;
            // either way the bytes copied stay in buffer.
            if (got != wanted || sector >= h.Fat.size())
                break;
            sector = h.Fat[sector];
        }
        return 0;
    }

    const uint64_t miniSectorSize = uint64_t{1} << h.MiniSectorShift;
    uint32_t miniSector = entry.StartSector;
    while (copied < length && miniSector != kEndOfChain) {
        // Mini sector n starts at n × mini sector size in the mini stream: with a shift of 6, mini
        // sector 5 starts at 320.
        const uint64_t offset = miniSector * miniSectorSize;
        if (offset >= h.MiniStreamSize)
            break;
        const uint64_t n = std::min({miniSectorSize, length - copied, h.MiniStreamSize - offset});
        const uint64_t held = offset < h.MiniStream.size() ? std::min(n, h.MiniStream.size() - offset) : 0;
        std::memcpy(buffer + copied, h.MiniStream.data() + offset, held);
        std::memset(buffer + copied + held, 0, n - held);
        copied += n;
        // There is no visited set here; the walk still ends, as each pass copies at least one byte
        // toward length.
        if (miniSector >= h.MiniFat.size())
            break;
        miniSector = h.MiniFat[miniSector];
    }
    return 0;
}
