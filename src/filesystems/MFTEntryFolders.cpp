#include "filesystems/MFTEntry.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <unordered_set>

#include "disk/LogicalDisk.h"
#include "filesystems/UnreadRanges.h"
#include "filesystems/Utf16.h"
#include "foundation/LogFile.h"

using ondrevo::CBoundedBytes;

namespace {

constexpr uint64_t RootFolderRecord = 5;
constexpr uint64_t LastSystemRecord = 15;
constexpr uint16_t LargestRootNameOffset = 64;
constexpr uint16_t LastEntryFlag = 0x02;
constexpr uint8_t DosNamespace = 2;
// An index entry's file reference, length, key length and flags.
constexpr uint64_t EntryHeaderBytes = 0x10;
// A deeper path is damage; the walk ends there as it does at a loop.
constexpr size_t MaxFolderDepth = 4096;
// Where an index entry's key (a $FILE_NAME value) begins, and the fixed part of the key before the
// name.
constexpr uint64_t EntryKeyOffset = 0x10;
constexpr uint64_t FileNameKeyBytes = 0x42;
constexpr uint64_t EntryNameOffset = EntryKeyOffset + FileNameKeyBytes;
constexpr uint16_t SubnodeFlag = 0x01;
constexpr uint8_t LastNamespace = 3; // POSIX, Win32, DOS, Win32 and DOS
constexpr uint64_t EntryAlignment = 8;
constexpr uint64_t RecordNumberMask = 0xFFFFFFFFFFFFull;

// Record numbers of references are taken from their low 32 bits.
uint64_t RecordOf(uint64_t reference)
{
    return reference & 0xFFFFFFFF;
}

bool IsIndexRecordSize(uint32_t size)
{
    return size == 2048 || size == 4096 || size == 8192 || size == 16384;
}

// Whether an entry of folder's index may begin at position: a file reference, a $FILE_NAME key of a
// name in a known namespace whose parent is the folder, and a length that is a multiple of 8, covers
// the key and stays in the index. Used only to find the entries again after bytes that were lost.
bool LooksLikeIndexEntryOf(const CMFTEntry& folder, const CBoundedBytes& bytes, uint64_t position,
                           uint64_t end)
{
    const uint64_t reference = bytes.U64(position);
    const uint16_t length = bytes.U16(position + 0x08);
    const uint16_t keyLength = bytes.U16(position + 0x0A);
    const uint16_t flags = bytes.U16(position + 0x0C);
    const uint8_t nameLength = bytes.U8(position + 0x50);
    const uint8_t nameSpace = bytes.U8(position + 0x51);
    const uint64_t parent = bytes.U64(position + EntryKeyOffset);
    const uint64_t needed = EntryKeyOffset + keyLength + ((flags & SubnodeFlag) ? 8 : 0);
    // The last entry of a node holds no key, so only the subnode flag may be set.
    return reference != 0 && (flags & ~SubnodeFlag) == 0 && nameLength != 0 && nameSpace <= LastNamespace &&
           keyLength == FileNameKeyBytes + 2u * nameLength && length % EntryAlignment == 0 &&
           length >= needed && position + length <= end &&
           (parent & RecordNumberMask) == folder.RecordNumber() && folder.MatchesReference(parent);
}

// The first place after position where an entry of folder's index begins in bytes that were read;
// end when there is none.
template <typename Lost>
uint64_t NextEntryAfterLostBytes(const CMFTEntry& folder, const CBoundedBytes& bytes, uint64_t position,
                                 uint64_t end, const Lost& lost)
{
    // Entries keep the alignment of the first: only those places are tried, and only where every
    // field the test reads was read.
    for (position += EntryAlignment; position < end; position += EntryAlignment)
        if (!lost(position, position + EntryNameOffset) &&
            LooksLikeIndexEntryOf(folder, bytes, position, end))
            return position;
    return end;
}

} // namespace

void CMFTEntry::CollectIndexEntries(const CBoundedBytes& bytes, uint64_t position, uint64_t end,
                                    bool stopAtLast, std::vector<NtfsIndexEntry>& entries,
                                    const std::vector<UnreadableRun>* unread, bool* cut) const
{
    const auto lost = [unread](uint64_t start, uint64_t stop) {
        return unread != nullptr && ondrevo::MeetsUnread(*unread, start, stop);
    };
    while (position < end) {
        // An entry's header that was not read tells neither the entry nor where the next begins:
        // entries are chained by their lengths, so the walk goes on from the first entry of this
        // folder that starts in the sectors read after it.
        if (lost(position, position + EntryHeaderBytes)) {
            if (cut)
                *cut = true;
            position = NextEntryAfterLostBytes(*this, bytes, position, end, lost);
            continue;
        }
        uint64_t reference = bytes.U64(position);
        uint16_t length = bytes.U16(position + 0x08);
        uint16_t flags = bytes.U16(position + 0x0C);
        const bool last = stopAtLast && (flags & LastEntryFlag);
        uint8_t nameLength = last ? 0 : bytes.U8(position + 0x50);
        uint8_t nameSpace = bytes.U8(position + 0x51);
        uint32_t record = static_cast<uint32_t>(reference);
        const uint64_t entryEnd = position + std::max<uint64_t>(length, 0x52 + 2ull * nameLength);
        const bool whole = last || !lost(position, entryEnd);
        if (!whole && cut)
            *cut = true;
        if (whole && record > LastSystemRecord && nameSpace != DosNamespace && nameLength != 0 && !last) {
            NtfsIndexEntry entry;
            ondrevo::AppendUtf16(bytes, position + 0x52, nameLength, entry.Name);
            entry.RecordNumber = record;
            entry.Size = bytes.U64(position + 0x40);
            entry.Attributes = bytes.U32(position + 0x48);
            entry.Modified = bytes.U64(position + 0x20);
            entries.push_back(std::move(entry));
        }
        if (length == 0 || (stopAtLast && (flags & LastEntryFlag)))
            break;
        position += length;
    }
}

int CMFTEntry::ListDirectory(std::vector<NtfsIndexEntry>& entries, bool* cut)
{
    if (cut)
        *cut = false;
    uint32_t blockSize = m_disk && m_disk->IndexRecordSize ? m_disk->IndexRecordSize : 4096;
    if (const MftAttribute* root = Indexed(AttrIndexRoot)) {
        CBoundedBytes bytes = BytesOf(*root);
        uint64_t attributeEnd = static_cast<uint64_t>(root->Offset) + root->Length;
        uint64_t value = static_cast<uint64_t>(root->Offset) + root->ValueOffset;
        bool usable = attributeEnd <= bytes.Size() && root->ValueOffset <= LargestValueOffset &&
                      value + root->ValueLength <= bytes.Size() &&
                      (root->NameOffset == 0 || root->NameOffset <= LargestRootNameOffset);
        if (usable) {
            // The entries are found from the index header, as NTFS itself finds them.
            if (uint32_t bytesPerRecord = bytes.U32(value + 0x08); IsIndexRecordSize(bytesPerRecord))
                blockSize = bytesPerRecord;
            uint64_t first = value + 0x10 + bytes.U32(value + 0x10);
            CollectIndexEntries(bytes, first, attributeEnd, false, entries);
        }
    }
    if (Indexed(AttrIndexAllocation)) {
        std::vector<uint8_t> allocation;
        if (ReadAttribute(AttrIndexAllocation, L"$I30", allocation) != 0)
            return -1;
        // Sectors that could not be read cost only the entries they hold.
        const std::vector<UnreadableRun> unread = LastReadUnread();
        bool lost = false;
        std::vector<UnreadableRun> inBlock;
        for (size_t offset = 0; offset + blockSize <= allocation.size(); offset += blockSize) {
            inBlock.clear();
            for (const UnreadableRun& run : unread)
                if (run.Start < offset + blockSize && offset < run.End)
                    inBlock.push_back({std::max<uint64_t>(run.Start, offset) - offset,
                                       std::min<uint64_t>(run.End, offset + blockSize) - offset, run.Error});
            bool blockCut = false;
            const int parsed = ParseIndexBlock(allocation.data() + offset, blockSize, entries,
                                               inBlock.empty() ? nullptr : &inBlock, &blockCut);
            // A block whose header was not read may have held names.
            lost = lost || blockCut || (parsed != 0 && !inBlock.empty());
        }
        if (lost) {
            theLog.Printf("Entry 0x%llx: sectors of the folder's index could not be read: its listing is cut "
                          "to the names in the sectors read",
                          static_cast<unsigned long long>(m_recordNumber));
            if (cut)
                *cut = true;
        }
    }
    return 0;
}

int CMFTEntry::ParseIndexBlock(uint8_t* block, size_t size, std::vector<NtfsIndexEntry>& entries,
                               const std::vector<UnreadableRun>* unread, bool* cut)
{
    CBoundedBytes bytes(block, size);
    if (bytes.U32(0) != 0x58444E49) // "INDX"
        return -1;
    std::vector<UnreadableRun> lost = unread != nullptr ? *unread : std::vector<UnreadableRun>();
    if (ApplyFixups(block, size, unread, &lost) != 0)
        return -2;
    uint64_t first = 0x18 + static_cast<uint64_t>(bytes.U32(0x18));
    uint64_t end = std::min<uint64_t>(0x18 + static_cast<uint64_t>(bytes.U32(0x1C)), size);
    CollectIndexEntries(bytes, first, end, true, entries, lost.empty() ? nullptr : &lost, cut);
    return 0;
}

int CMFTEntry::LoadFolder(uint64_t reference, std::vector<uint8_t>& raw)
{
    const uint64_t recordNumber = RecordOf(reference);
    if (!m_disk)
        return FolderPathUnreadable;
    try {
        raw.resize(m_disk->MftRecordSize);
    } catch (const std::bad_alloc&) {
        return FolderPathNoMemory;
    }
    // Through the record cache: the parents of the records a scan meets mostly lie near them.
    if (m_disk->ReadMFTEntry(raw.data(), recordNumber, true) != 0)
        return FolderPathUnreadable;
    if (Parse(raw.data(), recordNumber, false) != 0)
        return FolderPathUnparsable;
    if (!IsDirectory())
        return FolderPathNotAFolder;
    if (!MatchesReference(reference))
        return FolderPathReused;
    return FolderPathFound;
}

int CMFTEntry::GetFolderPath(uint64_t reference, std::wstring& path, size_t length, uint64_t* failingRecord)
{
    path.clear();
    if (!m_disk)
        return FolderPathUnreadable;
    std::vector<uint8_t> raw;
    std::vector<std::wstring> names; // from the folder given up
    std::unordered_set<uint64_t> visited;
    CMFTEntry folder(m_disk);
    int result = FolderPathFound;
    for (uint64_t number = RecordOf(reference); number > RootFolderRecord; number = RecordOf(reference)) {
        if (visited.size() >= MaxFolderDepth || !visited.insert(number).second)
            break;
        result = folder.LoadFolder(reference, raw);
        if (result == FolderPathNoMemory)
            return result;
        if (result != FolderPathFound) {
            if (failingRecord)
                *failingRecord = number;
            break;
        }
        names.push_back(folder.GetFileName());
        reference = folder.GetParentReference();
    }
    // The text is made once, from the top down: a broken chain leaves the names below the record
    // that failed, each followed by a backslash, cut to length; a whole one starts at the source.
    const size_t limit = result != FolderPathFound ? length : length > 0 ? length - 1 : SIZE_MAX;
    if (result == FolderPathFound)
        path = m_disk->GetSourceName() + L":\\";
    for (auto name = names.rbegin(); name != names.rend() && path.size() < limit; ++name) {
        path += *name;
        path += L'\\';
    }
    if (path.size() > limit)
        path.resize(limit);
    return result;
}

bool CMFTEntry::IsInsideFolder(uint64_t reference, uint64_t folderRecord)
{
    uint64_t recordNumber = RecordOf(reference);
    if (!m_disk)
        return false;
    std::vector<uint8_t> raw;
    try {
        raw.resize(m_disk->MftRecordSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<uint64_t> visited;
    CMFTEntry folder(m_disk);
    while (recordNumber > RootFolderRecord) {
        if (recordNumber == folderRecord)
            return (reference >> 48) == 0 ||
                   (m_disk->ReadMFTEntry(raw.data(), recordNumber, false) == 0 &&
                    folder.Parse(raw.data(), recordNumber, false) == 0 && folder.MatchesReference(reference));
        if (std::find(visited.begin(), visited.end(), recordNumber) != visited.end() ||
            visited.size() >= MaxFolderDepth)
            return false;
        visited.push_back(recordNumber);
        if (m_disk->ReadMFTEntry(raw.data(), recordNumber, false) != 0 ||
            folder.Parse(raw.data(), recordNumber, false) != 0 || !folder.IsDirectory() ||
            !folder.MatchesReference(reference))
            return false;
        reference = folder.GetParentReference();
        recordNumber = RecordOf(reference);
    }
    return recordNumber == folderRecord;
}
