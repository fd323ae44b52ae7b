/*
 * Turns an archive held in memory into rows for the archive preview, free of widgets. ListArchive
 * picks the kind from the lower-cased extension, opens a memory reader over the bytes and hands it
 * to the lister for that kind. The lister opens the archive with its format class and appends one
 * row per member, and ListArchive then folds the outcome into Result. Each file row's Columns
 * follow the caption order that ArchiveColumnIds gives for the kind after the name, so the two
 * must change together. The sample texts give the size and date the columns are sized for.
 */
#include "ui/main/preview/windows/ArchiveListing.h"

#include <algorithm>

#include "filesystems/DataReader.h"
#include "formats/archives/CabFile.h"
#include "formats/archives/RarFile.h"
#include "formats/archives/ZipFile.h"
#include "formats/text/OemText.h"
#include "foundation/DisplayTexts.h"
#include "foundation/TextUtilities.h"

namespace {

// Attribute bit of a CAB entry that makes its row a folder; it is tested with a mask, so other
// attribute bits set beside it do not matter.
constexpr uint16_t kCabFolderAttribute = 0x10;

std::wstring SizeText(uint64_t size)
{
    std::wstring text;
    FormatSizeInKB(size, text);
    return text;
}

std::wstring FileTimeText(uint64_t fileTime)
{
    std::wstring text;
    FormatFileTime(fileTime, text, TIME_NOSECONDS);
    return text;
}

void ListZip(CDataReader& reader, ArchiveListing& listing)
{
    CZipFile zip;
    // Any nonzero open result refuses the whole archive as -3, before any row is added.
    if (zip.Open(reader) != 0) {
        listing.Result = -3;
        return;
    }
    for (int i = 0; i < zip.GetEntryCount(); ++i) {
        const ZipEntry* entry = zip.GetEntry(i);
        // Entries the reader cannot return and entries with empty names are left out without
        // changing Result.
        if (!entry || entry->Name.empty())
            continue;
        ArchiveRow row;
        // The reader keeps the beginning of a long name, and its last byte.
        row.Name = OemToWide(reinterpret_cast<const uint8_t*>(entry->Name.data()), entry->Name.size());
        // The folder test uses the kept last byte because a long name may be cut before its
        // trailing slash.
        row.IsFolder = entry->LastNameByte == '/' || entry->LastNameByte == '\\';
        if (!row.IsFolder) {
            std::wstring date;
            FormatDosDateTime(entry->ModDate, entry->ModTime, date, TIME_NOSECONDS);
            // Same order as the ZIP captions after the name: uncompressed size, compressed size,
            // then the DOS date and time.
            row.Columns = {SizeText(entry->UncompressedSize), SizeText(entry->CompressedSize), date};
        }
        listing.Rows.push_back(std::move(row));
    }
}

void ListRar(CDataReader& reader, ArchiveListing& listing)
{
    CRarFile rar;
    if (rar.Open(reader) != 0) {
        listing.Result = -3;
        return;
    }
    for (int i = 0; i < rar.GetEntryCount(); ++i) {
        const RarEntry* entry = rar.GetEntry(i);
        if (!entry)
            continue;
        ArchiveRow row{entry->Name, entry->IsFolder(), {}};
        if (!row.IsFolder)
            row.Columns = {SizeText(entry->UnpackedSize), SizeText(entry->PackedSize),
                           FileTimeText(entry->Modified)};
        listing.Rows.push_back(std::move(row));
    }
}

void ListCab(CDataReader& reader, ArchiveListing& listing)
{
    CCabFile cab;
    if (cab.Open(reader) != 0) {
        listing.Result = -3;
        return;
    }
    for (int i = 0; i < cab.GetEntryCount(); ++i) {
        const CabEntry* entry = cab.GetEntry(i);
        if (!entry)
            continue;
        ArchiveRow row{entry->Name, (entry->Attributes & kCabFolderAttribute) != 0, {}};
        if (!row.IsFolder)
            row.Columns = {SizeText(entry->UncompressedSize), FileTimeText(entry->Modified)};
        listing.Rows.push_back(std::move(row));
    }
}

} // namespace

ArchiveKind ArchiveKindForExtension(const std::wstring& extension)
{
    if (extension == L"zip" || extension == L"docx" || extension == L"xlsx" || extension == L"pptx")
        return ArchiveKind::Zip;
    if (extension == L"rar")
        return ArchiveKind::Rar;
    if (extension == L"cab")
        return ArchiveKind::Cab;
    return ArchiveKind::None;
}

std::vector<const char*> ArchiveColumnIds(ArchiveKind kind)
{
    if (kind == ArchiveKind::Cab)
        return {"pwaFileName", "pwaUncompressedSize", "pwaModified"};
    return {"pwaFileName", "pwaUncompressedSize", "pwaCompressedSize", "pwaModified"};
}

ArchiveListing ListArchive(const uint8_t* data, size_t size, const std::wstring& extension)
{
    ArchiveListing listing;
    listing.Kind = ArchiveKindForExtension(ToLower(extension.c_str()));
    if (listing.Kind == ArchiveKind::None) {
        listing.Result = -1;
        return listing;
    }
    CDataReader reader;
    // A null pointer is opened with length 0 whatever size is passed, so the reader is never given
    // a length over a null pointer.
    reader.OpenMemory(data, data ? size : 0);
    switch (listing.Kind) {
    case ArchiveKind::Zip:
        ListZip(reader, listing);
        break;
    case ArchiveKind::Rar:
        ListRar(reader, listing);
        break;
    // Only CAB reaches the default, because None has already returned -1.
    default:
        ListCab(reader, listing);
        break;
    }
    // An archive that opens but yields no listable member reports -4; a refused open keeps its -3.
    if (listing.Result == 0 && listing.Rows.empty())
        listing.Result = -4;
    return listing;
}

std::wstring ArchiveSampleSize()
{
    // A fixed text, not a formatted size; the size columns are widened to fit it.
    return L"1024 1024 KB";
}

std::wstring ArchiveSampleDate()
{
    // A fixed moment run through the date formatter with TIME_NOSECONDS like the rows, so the
    // sample follows the user's date format and its width.
    SystemTime sample;
    sample.year = 2007;
    sample.month = 10;
    sample.day = 27;
    sample.hour = 23;
    sample.minute = 23;
    sample.second = 23;
    sample.dayOfWeek = 6;
    std::wstring text;
    FormatDateTime(sample, text, TIME_NOSECONDS);
    return text;
}
