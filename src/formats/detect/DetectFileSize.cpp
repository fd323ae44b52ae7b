#include "formats/detect/DetectFileSize.h"

#include "filesystems/DataReader.h"
#include "formats/FileType.h"
#include "formats/archives/RarFile.h"
#include "formats/archives/ZipFile.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/ByteSearchStream.h"
#include "formats/detect/JpegFileSize.h"
#include "formats/detect/Signature.h"
#include "formats/detect/SizeWalkers.h"
#include "formats/detect/WalkMemo.h"
#include "formats/images/TiffParser.h"
#include "formats/images/X3fParser.h"
#include "formats/office/CompoundFile.h"
#include "foundation/Win32Exception.h"

#include <algorithm>
#include <string_view>

namespace {

using namespace std::string_view_literals;

bool IsLetter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

CWalkMemo* WalksOf(CByteSearchMemo* memo, CByteSearchMemo::Walk kind)
{
    return memo != nullptr ? &memo->Walks(kind) : nullptr;
}

// QuickTime: atoms follow each other, each led by its big-endian size and a four-letter type. The
// walk depends on the bytes alone, and is remembered in the memo where it stays inside the view.
uint64_t MovieSize(CDataReader& reader, uint64_t length, CByteSearchMemo* memo)
{
    reader.SetLittleEndian(false);
    CMemoWalk walk(memo != nullptr ? &memo->Walks(CByteSearchMemo::Walk::MovieAtoms) : nullptr,
                   reader.GetViewStart(), length);
    uint64_t position = 0;
    for (;;) {
        if (const auto known = walk.Visit(0, position)) {
            if (known->Final)
                return known->Position;
            position = known->Position;
            continue;
        }
        walk.Reads(position + 6);
        if (position >= length)
            break;
        const uint64_t size = reader.ReadU32(position);
        if (position + size > length) {
            walk.Break(); // an atom that a longer view would hold
            return position;
        }
        if (size == 0 || !IsLetter(reader.ReadU8(position + 4)) || !IsLetter(reader.ReadU8(position + 5)))
            break;
        walk.Reads(position + size); // a shorter view would stop before this atom
        position += size;
    }
    walk.Finish(position);
    return position;
}

uint64_t MetafileSize(CDataReader& reader, uint32_t d0, uint64_t length)
{
    const uint64_t base = d0 == Tag("\xD7\xCD\xC6\x9A"sv) ? 22 : 0;
    const uint64_t size = base + 2 * static_cast<uint64_t>(reader.ReadU32(base + 6));
    return size <= length || reader.ReadU16(base + 2) == 9 ? size : length;
}

// Icons, cursors and fonts keep their images or tables after a directory of count entries. An entry
// whose data would begin inside the directory belongs to no real file: it ends the walk (a header
// whose count runs its directory over the free space or the headers after it costs no more than
// that), as does an end past the view, which no later entry can change.
uint64_t IconSize(CDataReader& reader, uint64_t length)
{
    const uint64_t count = reader.ReadU16(4);
    const uint64_t directoryEnd = 6 + count * 16;
    if (count == 0 || reader.ReadU32(18) != directoryEnd)
        return 0;
    uint64_t end = 22;
    for (uint64_t entry = 6; entry < directoryEnd && end < length; entry += 16) {
        const uint64_t image = reader.ReadU32(entry + 12);
        if (image < directoryEnd)
            break;
        end = std::max(end, image + reader.ReadU32(entry + 8));
    }
    return std::min(end, length);
}

uint64_t TrueTypeSize(CDataReader& reader, uint64_t length)
{
    reader.SetLittleEndian(false);
    const int numTables = reader.ReadU16(4);
    const int searchRange = reader.ReadU16(6);
    const int rangeShift = reader.ReadU16(10);
    if (numTables != 0 && rangeShift != numTables * 16 - searchRange)
        return 0;
    const uint64_t directoryEnd = 12 + 16 * static_cast<uint64_t>(numTables);
    uint64_t end = 12;
    for (uint64_t record = 12; record < directoryEnd && end < length; record += 16) {
        const uint64_t table = reader.ReadU32(record + 8);
        if (table < directoryEnd)
            break;
        end = std::max(end, table + reader.ReadU32(record + 12));
    }
    end = (end + 3) & ~3ull;
    return std::min(end, length);
}

uint64_t HtmlSize(CDataReader& reader, uint64_t length, CByteSearchMemo* memo)
{
    const uint64_t tag = CByteSearch(reader, memo).Find(5, length, {"</html>"sv, "</HTML>"sv});
    if (tag == CByteSearch::NotFound)
        return 0;
    uint64_t size = tag + 7;
    if (reader.ReadU8(tag + 7) == 0x0D)
        ++size;
    if (reader.ReadU8(tag + 8) == 0x0A)
        ++size;
    return size;
}

// The rules that follow the PNG rule; also where a PNG without its end tag goes on.
uint64_t SizeFromLaterRules(const std::wstring& key, CDataReader& reader, uint32_t d0, uint32_t d4,
                            uint64_t length, CByteSearchMemo* memo, CCompoundFileClaims* compoundFiles)
{
    if (d0 == Tag("!BDN"sv) && reader.ReadU16(8) == 0x4D53) {
        const uint16_t version = reader.ReadU16(10);
        if (version == 23)
            return reader.ReadU32(184);
        if (version == 14)
            return reader.ReadU32(168);
    }
    if (d0 == Tag("\xCF\xAD\x12\xFE"sv) && d4 == Tag("\xC5\xFD\x74\x6F"sv))
        return reader.ReadU32(40) == 0xC000 ? std::min<uint32_t>(reader.ReadU32(124), 0x4000000) : 0;
    if ((d0 & 0xFFFFFF) == Tag("FWS\0"sv) || (d0 & 0xFFFFFF) == Tag("CWS\0"sv))
        return d4;
    if (key == L"htm")
        return HtmlSize(reader, length, memo);
    if (key == L"exe")
        return GetExeFileSize(reader);
    if (key == L"hlp")
        return reader.ReadU32(12);
    if (d0 == Tag("\xD0\xCF\x11\xE0"sv))
        return GetCompoundFileSize(reader, compoundFiles);
    if (d0 == Tag("\x00\x00\x01\x00"sv) || d0 == Tag("\x00\x00\x02\x00"sv))
        return IconSize(reader, length);
    if (d0 == Tag("\x00\x01\x00\x00"sv))
        return TrueTypeSize(reader, length);
    return 0;
}

uint64_t SizeByRules(const FileType& type, CDataReader& reader, CByteSearchMemo* memo,
                     CTiffArrayMemo* tiffArrays, CCompoundFileClaims* compoundFiles)
{
    reader.SetLittleEndian(true);
    const uint64_t length = reader.GetViewLength();
    const uint32_t d0 = reader.ReadU32(0);
    const uint32_t d4 = reader.ReadU32(4);
    const std::wstring key = type.Extensions.empty() ? std::wstring() : type.Extensions.front();

    if (key == L"bmp") {
        // A stored size beyond 64 MiB is taken for damage, not a size.
        const uint32_t stored = reader.ReadU32(2);
        return stored > 0x4000000 ? 0 : stored;
    }
    if (key == L"png") {
        const uint64_t end = CByteSearch(reader, memo).Find(0, length, {"IEND"sv});
        if (end != CByteSearch::NotFound)
            return end + 8;
        return SizeFromLaterRules(key, reader, d0, d4, length, memo, compoundFiles);
    }
    if (key == L"psd")
        return GetPsdFileSize(reader);
    switch (d0) {
    case Tag("II\x2A\x00"sv):
    case Tag("MM\x00\x2A"sv):
    case Tag("IIRO"sv):
    case Tag("IIRS"sv):
    case Tag("MMOR"sv):
    case Tag("IIU\x00"sv):
        return GetRawFileSize(reader, memo, tiffArrays);
    default:
        break;
    }
    if (d0 == Tag("FUJI"sv) && d4 == Tag("FILM"sv))
        return GetRawFileSize(reader, memo, tiffArrays);
    if (d0 == Tag("II\x1A\x00"sv))
        return GetCrwFileSize(reader);
    if (d0 == Tag("FOVb"sv))
        return GetX3fFileSize(reader);
    if (d0 == Tag("\x00MRM"sv))
        return GetRawFileSize(reader, memo, tiffArrays);
    if (key == L"jpg")
        return GetJpegFileSize(reader, memo);
    if ((d0 & 0xFFFF) == Tag("P6\0\0"sv))
        return GetPnmFileSize(reader);
    if (key == L"gif")
        return GetGifFileSize(reader, memo);
    if (key == L"mov")
        return MovieSize(reader, length, memo);
    if (d0 == Tag("RIFF"sv)) {
        const uint64_t size = static_cast<uint64_t>(d4) + 8;
        // Generic RIFF data is capped; AVI, WAVE and the other RIFF types are not.
        return key == L"riff" ? std::min<uint64_t>(size, 0x4B40000) : size;
    }
    if (key == L"zip" || key == L"docx" || key == L"xlsx" || key == L"pptx")
        return CZipFile::GetArchiveSize(reader, WalksOf(memo, CByteSearchMemo::Walk::ZipRecords));
    if (key == L"rar")
        return CRarFile::GetArchiveSize(reader, WalksOf(memo, CByteSearchMemo::Walk::RarBlocks));
    if (key == L"wmf")
        return MetafileSize(reader, d0, length);
    if (d0 == Tag("MSCF"sv))
        return reader.ReadU32(8);
    return SizeFromLaterRules(key, reader, d0, d4, length, memo, compoundFiles);
}

} // namespace

uint32_t DetectFileSize(const FileType& type, CDataReader& reader, CByteSearchMemo* memo,
                        CTiffArrayMemo* tiffArrays, CCompoundFileClaims* compoundFiles)
{
    // Data from a damaged disk must never end the search: a fault costs only this file's size.
    try {
        return Fit32(SizeByRules(type, reader, memo, tiffArrays, compoundFiles));
    } catch (const CByteSearchPending&) {
        throw; // no fault: the size is settled once the stream has come that far
    } catch (...) {
        LogGuardedException("DetectFileSize");
        return 0;
    }
}
