#include "filesystems/MFTEntry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

#include "disk/LogicalDisk.h"
#include "filesystems/UnreadRanges.h"
#include "filesystems/Utf16.h"
#include "foundation/LogFile.h"

using ondrevo::CBoundedBytes;

namespace {

constexpr size_t HeaderCopySize = 42;
constexpr uint32_t SmallestAttribute = 24;
// Valid NTFS never nests attribute lists; a crafted chain of them ends here.
constexpr int MaxListDepth = 4;
// NTFS update sequences cover every 512 bytes, whatever the disk's sector size.
constexpr size_t FixupStride = 512;

} // namespace

CMFTEntry::CMFTEntry(CLogicalDisk* disk) : m_disk(disk) {}

void CMFTEntry::StreamCache::Reset()
{
    Name.clear();
    RunsBuilt = false;
    Runs.clear();
    Map.clear();
    DataSize = ~0ull;
    InitializedSize = ~0ull;
}

void CMFTEntry::Clear()
{
    // Capacity is kept: an entry that parses record after record allocates only for the first.
    if (m_records.size() > 1)
        m_records.resize(1);
    if (!m_records.empty())
        m_records[0].clear();
    m_attributes.clear();
    m_typeIndex.fill(0);
    m_streamNames.clear();
    m_unnamed.Reset();
    m_named.clear();
    m_cache.reset();
    m_cacheCapacity = 0;
    m_cacheStart = 0;
    m_cacheSize = 0;
    m_cacheFailed.clear();
    m_compressionNoted = false;
}

int CMFTEntry::Parse(const uint8_t* record, uint64_t recordNumber, bool skipAttributeList)
{
    return ParseBuffer(record, m_disk ? m_disk->MftRecordSize : 0, recordNumber, skipAttributeList);
}

int CMFTEntry::ParseBuffer(const uint8_t* buffer, size_t size, uint64_t recordNumber, bool skipAttributeList,
                           std::vector<uint64_t>* visited)
{
    return ParseAt(buffer, size, recordNumber, skipAttributeList, visited, 0);
}

uint64_t CMFTEntry::MftRecordCountFromSizes()
{
    if (!m_disk || m_disk->MftRecordSize == 0)
        return 0;
    // $FILE_NAME's allocated size is often stale in $MFT, so the larger of it and the $DATA size is
    // taken.
    uint64_t fromName = 0;
    if (const MftAttribute* name = Indexed(AttrFileName))
        fromName = BytesOf(*name).U64(name->Offset + name->ValueOffset + 0x28);
    const uint64_t fromData = GetStreamSizes(AttrData, std::wstring(), nullptr, nullptr);
    return std::max(fromName, fromData) / m_disk->MftRecordSize;
}

namespace {

// Whether the attributes from first, each within [first, limit), reach the end marker before limit.
bool AttributesEndBefore(const CBoundedBytes& bytes, uint64_t first, uint64_t limit)
{
    for (uint64_t offset = first; offset + 4 <= limit;) {
        if (bytes.U32(offset) == 0xFFFFFFFF)
            return true;
        const uint32_t length = bytes.U32(offset + 0x04);
        if (length < SmallestAttribute || offset + length > limit)
            return false;
        offset += length;
    }
    return false;
}

} // namespace

int CMFTEntry::ParseAt(const uint8_t* buffer, size_t size, uint64_t recordNumber, bool skipAttributeList,
                       std::vector<uint64_t>* visited, int depth)
{
    Clear();
    CBoundedBytes raw(buffer, buffer ? size : 0);
    if (raw.U32(0) != 0x454C4946) // "FILE"
        return -1;
    m_recordNumber = recordNumber;
    try {
        if (m_records.empty())
            m_records.emplace_back();
        m_records[0].assign(buffer, buffer + size);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    std::vector<uint8_t>& record = m_records[0];
    for (size_t i = 0; i < HeaderCopySize; ++i)
        m_header[i] = i < size ? record[i] : 0xCC;
    std::vector<UnreadableRun> mismatched;
    if (ApplyFixups(record.data(), record.size(), nullptr, &mismatched) != 0)
        return -3;
    CBoundedBytes bytes(record.data(), record.size());
    uint16_t firstAttribute = bytes.U16(0x14);
    if (firstAttribute > size)
        return -4;
    // A sector whose check failed costs the record nothing when its attributes, chained by their
    // lengths, end before it; otherwise the record is not believed.
    if (!mismatched.empty()) {
        if (!AttributesEndBefore(bytes, firstAttribute, mismatched.front().Start))
            return -3;
        std::fill(record.begin() + static_cast<std::ptrdiff_t>(mismatched.front().Start), record.end(), 0);
    }
    WalkAttributes(0, firstAttribute, false);

    const MftAttribute* list = Indexed(AttrAttributeList);
    if (skipAttributeList || !list)
        return 0;

    // $MFT's own record whose sizes count no record has no extension records to take.
    if (recordNumber == 0 && m_disk && m_disk->MftRecordSize != 0 && MftRecordCountFromSizes() == 0)
        return 0;

    std::vector<uint8_t> listBytes;
    if (int result = LoadAttributeList(listBytes); result != 0)
        return result;

    std::vector<uint64_t> ownVisited;
    std::vector<uint64_t>& seen = visited ? *visited : ownVisited;
    seen.push_back(recordNumber);
    TakeExtensionRecords(listBytes, seen, depth);

    if (recordNumber == 0)
        m_unnamed.Reset(); // rebuilt over all of $MFT's extents
    return 0;
}

int CMFTEntry::ApplyFixups(uint8_t* record, size_t size, const std::vector<UnreadableRun>* unread,
                           std::vector<UnreadableRun>* mismatched)
{
    const auto wasRead = [unread](uint64_t start, uint64_t end) {
        return unread == nullptr || !ondrevo::MeetsUnread(*unread, start, end);
    };
    CBoundedBytes bytes(record, size);
    uint64_t offset = bytes.U16(0x04);
    uint64_t count = bytes.U16(0x06);
    if (offset + 2 * count > size)
        return -1;
    if (count < 2)
        return 0;
    uint16_t check = bytes.U16(offset);
    for (uint64_t i = 0; i + 2 <= count; ++i) {
        uint64_t blockEnd = (i + 1) * FixupStride;
        if (blockEnd > size || !wasRead(blockEnd - FixupStride, blockEnd))
            continue;
        if (bytes.U16(blockEnd - 2) != check) {
            // A torn write, or a sector a rescue tool filled with zeros: its bytes are not the
            // record's. The first holds the header and the array, which nothing then vouches for.
            if (mismatched == nullptr || i == 0)
                return -2;
            mismatched->push_back({blockEnd - FixupStride, blockEnd, 0});
            continue;
        }
        std::memcpy(record + blockEnd - 2, record + offset + 2 + 2 * i, 2);
    }
    return 0;
}

bool CMFTEntry::CanParseWithout(const uint8_t* record, size_t size, std::span<const UnreadableRun> unread)
{
    CBoundedBytes bytes(record, size);
    const uint64_t offset = bytes.U16(0x04);
    return size > FixupStride && !ondrevo::MeetsUnread(unread, 0, FixupStride) && offset + 2 <= FixupStride &&
           bytes.U16(offset) != 0;
}

void CMFTEntry::WalkAttributes(uint32_t bufferIndex, uint32_t firstOffset, bool fromExtension)
{
    const std::vector<uint8_t>& record = m_records[bufferIndex];
    CBoundedBytes bytes(record.data(), record.size());
    uint64_t offset = firstOffset;
    while (offset < record.size()) {
        uint32_t type = bytes.U32(offset);
        if (type == 0xFFFFFFFF || type == 0)
            break;
        MftAttribute attribute;
        attribute.Type = type;
        attribute.Length = bytes.U32(offset + 0x04);
        attribute.NonResident = bytes.U8(offset + 0x08);
        attribute.Flags = bytes.U16(offset + 0x0C);
        uint8_t nameLength = bytes.U8(offset + 0x09);
        uint16_t nameOffset = bytes.U16(offset + 0x0A);
        if (nameLength != 0 && nameOffset != 0 && bytes.Contains(offset + nameOffset, 2ull * nameLength)) {
            attribute.NameLength = nameLength;
            attribute.NameOffset = nameOffset;
        }
        attribute.ValueLength = bytes.U32(offset + 0x10);
        attribute.ValueOffset = bytes.U16(offset + 0x14);
        attribute.FirstVcn = bytes.U64(offset + 0x10);
        attribute.RunListOffset = bytes.U16(offset + 0x20);
        attribute.CompressionUnit = bytes.U16(offset + 0x22);
        attribute.AllocatedSize = bytes.U64(offset + 0x28);
        attribute.DataSize = bytes.U64(offset + 0x30);
        attribute.InitializedSize = bytes.U64(offset + 0x38);
        attribute.Buffer = bufferIndex;
        attribute.Offset = static_cast<uint32_t>(offset);
        m_attributes.push_back(attribute);
        if (type == AttrData && attribute.NameLength != 0) {
            AddStreamName(AttributeName(attribute));
            if (fromExtension)
                SetIndexed(type, m_attributes.size());
        } else {
            SetIndexed(type, m_attributes.size());
        }
        // A length below the smallest header (or one that wraps) ends the walk instead of looping.
        if (attribute.Length < SmallestAttribute)
            break;
        offset += attribute.Length;
    }
}

int CMFTEntry::LoadAttributeList(std::vector<uint8_t>& list)
{
    const MftAttribute& attribute = *Indexed(AttrAttributeList);
    if (attribute.NonResident)
        return ReadAttributeList(attribute, list) == 0 ? 0 : -6;
    if (attribute.ValueOffset == 0 || attribute.ValueOffset > LargestValueOffset)
        return -7;
    const std::vector<uint8_t>& record = m_records[attribute.Buffer];
    uint64_t start = static_cast<uint64_t>(attribute.Offset) + attribute.ValueOffset;
    if (start + attribute.ValueLength > record.size())
        return -8;
    try {
        list.assign(record.begin() + static_cast<ptrdiff_t>(start),
                    record.begin() + static_cast<ptrdiff_t>(start + attribute.ValueLength));
    } catch (const std::bad_alloc&) {
        return -9;
    }
    return 0;
}

void CMFTEntry::TakeExtensionRecords(const std::vector<uint8_t>& list, std::vector<uint64_t>& visited,
                                     int depth)
{
    bool debug = theLog.IsDebugMode();
    if (debug)
        theLog.Printf("Entry 0x%llx, parsing $ATTRIBUTE_LIST",
                      static_cast<unsigned long long>(m_recordNumber));
    CBoundedBytes bytes(list.data(), list.size());
    std::vector<uint64_t> entryRecords;
    for (uint64_t offset = 0; offset < list.size();) {
        uint32_t type = bytes.U32(offset);
        uint16_t length = bytes.U16(offset + 0x04);
        if (type == 0xFFFFFFFF || type == 0 || length == 0)
            break;
        entryRecords.push_back(bytes.U32(offset + 0x10));
        offset += length;
    }
    if (debug)
        theLog.Printf("alr_qnt = 0x%zx", entryRecords.size());
    if (!m_disk || m_disk->MftRecordSize == 0 || depth >= MaxListDepth)
        return;

    std::vector<uint8_t> raw(m_disk->MftRecordSize);
    // A list names a record once per attribute it holds there, in any order: each record is read
    // once per list, through the record cache, whatever the list repeats.
    std::unordered_set<uint64_t> taken{m_recordNumber};
    for (size_t i = 0; i < entryRecords.size(); ++i) {
        uint64_t number = entryRecords[i];
        if (!taken.insert(number).second ||
            std::find(visited.begin(), visited.end(), number) != visited.end())
            continue;
        if (debug)
            theLog.Printf("alr_num = 0x%zx, EN = 0x%llx", i, static_cast<unsigned long long>(number));
        if (m_disk->ReadMFTEntry(raw.data(), number, true, m_mftFile) != 0 || !ExtendsThisRecord(raw))
            continue;
        CMFTEntry extension(m_disk);
        extension.m_mftFile = m_mftFile;
        if (extension.ParseAt(raw.data(), raw.size(), number, false, &visited, depth + 1) != 0)
            continue;
        // The extension's buffers follow ours; its attributes move over with their buffer indices.
        uint32_t base = static_cast<uint32_t>(m_records.size());
        try {
            for (auto& buffer : extension.m_records)
                m_records.push_back(std::move(buffer));
        } catch (const std::bad_alloc&) {
            continue;
        }
        for (MftAttribute attribute : extension.m_attributes) {
            attribute.Buffer += base;
            m_attributes.push_back(attribute);
            if (attribute.Type == AttrData && attribute.NameLength != 0)
                AddStreamName(AttributeName(attribute));
            SetIndexed(attribute.Type, m_attributes.size());
        }
    }
}

bool CMFTEntry::ExtendsThisRecord(const std::vector<uint8_t>& raw) const
{
    // The base-record reference (0x20) of an extension names its base record; a list entry that
    // names any other record (a stale entry, or a record reused since) is not this file's.
    const uint64_t base = CBoundedBytes(raw.data(), raw.size()).U64(0x20);
    return (base & 0xFFFFFFFFFFFFull) == m_recordNumber && base >> 48 != 0 && MatchesReference(base);
}

const MftAttribute* CMFTEntry::Indexed(uint32_t type) const
{
    if (type % 0x10 != 0 || type / 0x10 >= m_typeIndex.size())
        return nullptr;
    uint32_t position = m_typeIndex[type / 0x10];
    return position ? &m_attributes[position - 1] : nullptr;
}

void CMFTEntry::SetIndexed(uint32_t type, size_t position)
{
    // Only the types the program asks for are indexed; others are walked in the table.
    if (type % 0x10 == 0 && type / 0x10 < m_typeIndex.size())
        m_typeIndex[type / 0x10] = static_cast<uint32_t>(position);
}

CBoundedBytes CMFTEntry::BytesOf(const MftAttribute& attribute) const
{
    const std::vector<uint8_t>& record = m_records[attribute.Buffer];
    return CBoundedBytes(record.data(), record.size());
}

std::wstring CMFTEntry::AttributeName(const MftAttribute& attribute) const
{
    std::wstring name;
    if (attribute.NameLength != 0)
        ondrevo::AppendUtf16(BytesOf(attribute),
                             static_cast<uint64_t>(attribute.Offset) + attribute.NameOffset,
                             attribute.NameLength, name);
    return name;
}

bool CMFTEntry::NameEquals(const MftAttribute& attribute, const std::wstring& name) const
{
    if (attribute.NameLength == 0 || name.empty())
        return attribute.NameLength == 0 && name.empty();
    return AttributeName(attribute) == name;
}

void CMFTEntry::AddStreamName(const std::wstring& name)
{
    if (std::find(m_streamNames.begin(), m_streamNames.end(), name) == m_streamNames.end())
        m_streamNames.push_back(name);
}

bool CMFTEntry::IsDeleted() const
{
    return (ondrevo::LoadU16LE(m_header.data() + 0x16) & 1) == 0;
}

bool CMFTEntry::IsDeletedRecord(const uint8_t* record, size_t size)
{
    for (size_t i = 0; i < HeaderCopySize; ++i)
        m_header[i] = i < size ? record[i] : 0xCC;
    return IsDeleted();
}

bool CMFTEntry::IsDirectory() const
{
    return Indexed(AttrIndexRoot) || Indexed(AttrIndexAllocation);
}

int CMFTEntry::IsCompressed() const
{
    const MftAttribute* data = FirstNamed(AttrData, std::wstring());
    return data != nullptr && StoredCompressed(*data) ? 1 : 0;
}

bool CMFTEntry::StoredCompressed(const MftAttribute& attribute)
{
    // A compression unit of 0 means none: the clusters are stored as they are.
    return attribute.NonResident && (attribute.Flags & 0x00FF) != 0 && attribute.CompressionUnit != 0;
}

bool CMFTEntry::InformationSaysCompressed() const
{
    const MftAttribute* info = Indexed(AttrStandardInformation);
    if (!info)
        return false;
    uint32_t attributes = BytesOf(*info).U32(static_cast<uint64_t>(info->Offset) + info->ValueOffset + 0x20);
    return (attributes & 0x800) != 0;
}

void CMFTEntry::NoteCompressionFlags(bool compressed)
{
    if (m_compressionNoted || compressed == InformationSaysCompressed())
        return;
    m_compressionNoted = true;
    theLog.Printf(
        "Entry 0x%llx: $STANDARD_INFORMATION says the file is %scompressed, its $DATA attribute says "
        "it is %scompressed; its data is read as $DATA says",
        static_cast<unsigned long long>(m_recordNumber), compressed ? "not " : "", compressed ? "" : "not ");
}

int CMFTEntry::GetTimes(uint64_t* modified, uint64_t* created, uint64_t* accessed) const
{
    const MftAttribute* info = Indexed(AttrStandardInformation);
    if (!info)
        return -1;
    CBoundedBytes bytes = BytesOf(*info);
    uint64_t value = static_cast<uint64_t>(info->Offset) + info->ValueOffset;
    if (modified)
        *modified = bytes.U64(value + 0x08);
    if (created)
        *created = bytes.U64(value + 0x00);
    if (accessed)
        *accessed = bytes.U64(value + 0x18);
    return 0;
}

uint32_t CMFTEntry::GetParentRecord() const
{
    const MftAttribute* name = Indexed(AttrFileName);
    if (!name)
        return 0;
    return BytesOf(*name).U32(static_cast<uint64_t>(name->Offset) + name->ValueOffset);
}

uint64_t CMFTEntry::GetParentReference() const
{
    const MftAttribute* name = Indexed(AttrFileName);
    if (!name)
        return 0;
    return BytesOf(*name).U64(static_cast<uint64_t>(name->Offset) + name->ValueOffset);
}

uint16_t CMFTEntry::GetSequenceNumber() const
{
    return ondrevo::LoadU16LE(m_header.data() + 0x10);
}

bool CMFTEntry::MatchesReference(uint64_t reference) const
{
    const auto sequence = static_cast<uint16_t>(reference >> 48);
    const uint16_t own = GetSequenceNumber();
    return sequence == 0 || sequence == own || (IsDeleted() && static_cast<uint16_t>(sequence + 1) == own);
}

std::wstring CMFTEntry::GetFileName() const
{
    const MftAttribute* chosen = nullptr;
    for (const MftAttribute& attribute : m_attributes) {
        if (attribute.Type != AttrFileName)
            continue;
        uint8_t nameSpace =
            BytesOf(attribute).U8(static_cast<uint64_t>(attribute.Offset) + attribute.ValueOffset + 0x41);
        if (nameSpace == 0 || nameSpace == 1 || nameSpace == 3) { // POSIX, Win32, Win32 and DOS
            chosen = &attribute;
            break;
        }
    }
    if (!chosen)
        chosen = Indexed(AttrFileName);
    std::wstring name;
    if (chosen) {
        CBoundedBytes bytes = BytesOf(*chosen);
        uint64_t value = static_cast<uint64_t>(chosen->Offset) + chosen->ValueOffset;
        ondrevo::AppendUtf16(bytes, value + 0x42, bytes.U8(value + 0x40), name);
    }
    return name;
}

int CMFTEntry::GetFileName(wchar_t* buffer, size_t length) const
{
    if (!buffer || length == 0)
        return 0;
    std::wstring name = GetFileName();
    size_t count = std::min(name.size(), length - 1);
    std::copy_n(name.begin(), count, buffer);
    buffer[count] = L'\0';
    return 0;
}
