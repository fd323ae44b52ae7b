/*
 * Lists a cabinet's files from its header and file table without decompressing anything. Open
 * checks header fields at fixed offsets. It then walks 16-byte file records, each followed by a
 * zero-terminated name. Reading stops early where the view ends. GetEntry gives bounds-checked
 * access to the result.
 */
#include "formats/archives/CabFile.h"

#include "filesystems/DataReader.h"
#include "formats/text/AnsiText.h"
#include "formats/text/DosDateTime.h"

namespace {

constexpr uint32_t kSignatureMSCF = 0x4643534D;
constexpr uint16_t kVersion13 = 0x0103;
constexpr uint32_t kFileEntryBytes = 16;

} // namespace

const CabEntry* CCabFile::GetEntry(int index) const
{
    if (index < 0 || index >= GetEntryCount())
        return nullptr;
    return &entries[static_cast<size_t>(index)];
}

int CCabFile::Open(CDataReader& reader)
{
    reader.SetLittleEndian(true);
    const uint32_t signature = reader.ReadU32(0);
    const uint32_t firstEntry = reader.ReadU32(16);
    const uint16_t version = reader.ReadU16(24);
    const uint16_t folders = reader.ReadU16(26);
    const uint16_t files = reader.ReadU16(28);
    if (signature != kSignatureMSCF || version != kVersion13 || files == 0 || folders == 0)
        return -1;

    // Cleared only after the header passes, so a -1 result leaves any earlier list in place; -2
    // leaves it empty.
    entries.clear();
    const uint64_t length = reader.GetViewLength();
    // 64-bit sum, so it cannot overflow. With 3 files at offset 100 the view must exceed 148
    // bytes. Only the fixed parts are counted, so names can still run past the end; the per-entry
    // checks catch that.
    if (uint64_t{files} * kFileEntryBytes + firstEntry >= length)
        return -2;

    uint64_t position = firstEntry;
    for (uint32_t i = 0; i < files; ++i) {
        if (position >= length)
            break;
        CabEntry entry;
        entry.UncompressedSize = reader.ReadU32(position);
        const uint16_t dosDate = reader.ReadU16(position + 10);
        const uint16_t dosTime = reader.ReadU16(position + 12);
        entry.Attributes = reader.ReadU16(position + 14);
        entry.Modified = DosDateTimeToFileTime(dosDate, dosTime);
        position += kFileEntryBytes;
        if (position >= length)
            break;

        // The walk goes on after the whole name; the entry keeps what the format allows.
        std::vector<uint8_t> name;
        uint64_t nameLength = 0;
        // Bytes past the 256 kept are still counted, so position skips the whole name; a name with
        // no terminator stops at kMaxNameBytes or at the view end.
        while (nameLength < kMaxNameBytes && position + nameLength < length) {
            const uint8_t byte = reader.ReadU8(position + nameLength);
            if (byte == 0)
                break;
            if (name.size() < kMostKeptNameBytes)
                name.push_back(byte);
            ++nameLength;
        }
        // A name "a.txt" gives nameLength 5, so position moves on by 6.
        position += nameLength + 1; // the terminator, or the byte after a cut name
        entry.Name = AnsiToWide(name.data(), name.size());
        entries.push_back(std::move(entry));
    }
    // Also 0 when the view ended early, leaving fewer entries than the header's file count.
    return 0;
}
