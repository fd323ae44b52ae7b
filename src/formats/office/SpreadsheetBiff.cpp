/*
 * Indexes a BIFF workbook stream into records, then walks them once to build the worksheets,
 * fonts, number formats, XF list and the shared strings that cells name. LoadWorkbookStream first
 * guesses the version from the first BOF and records each record's id, length and data offset. The
 * second pass dispatches on the id: it opens a sheet at the INDEX record of a worksheet substream
 * and closes it at the next BOF or EOF. Every field read goes through RecordData, which re-aims
 * the one shared stream reader at a record, so a reference it returns holds only until the next
 * call. Cell records are only kept here; their contents are decoded later, on request.
 */
#include "formats/office/Spreadsheet.h"

#include "formats/office/BiffRecordIds.h"
#include "formats/office/BiffStringReader.h"
#include "formats/text/Utf16Text.h"

#include <algorithm>

// Aims the shared reader at the record's data and returns that same reader object on every call,
// so each later call moves the view of any reference handed out before.
CDataReader& CSpreadsheet::RecordData(const RecordRef& record)
{
    // Summed in 64 bits so that a data offset near the 32-bit limit plus a 16-bit length cannot
    // wrap; the end is then clamped to the stream size, so a record claiming more data than is
    // left reads only up to the stream's end.
    const uint64_t end = uint64_t{record.DataOffset} + record.Length;
    streamReader_.SetView(record.DataOffset, record.Length, end < stream_.size() ? end : stream_.size());
    return streamReader_;
}

void CSpreadsheet::LoadWorkbookStream()
{
    // The whole stream is viewed first so the version and the record headers can be read by
    // absolute offset.
    streamReader_.SetView(0, static_cast<uint32_t>(stream_.size()), stream_.size());
    // The version word at offset 4 of the first record is checked before the first record's id; if
    // neither matches, Version keeps the value it had.
    const uint16_t firstId = streamReader_.ReadU16(0);
    if (streamReader_.ReadU16(4) == 0x0600)
        Version = VersionBiff8;
    else if (firstId == kBof2)
        Version = VersionBiff2;
    else if (firstId == kBof3)
        Version = VersionBiff3;
    else if (firstId == kBof4)
        Version = VersionBiff4;
    else if (firstId == kBof5And8)
        Version = VersionBiff5;

    // Each record is a 4-byte header (16-bit id, 16-bit length) followed by its data, e.g. a
    // record at 0 with length 16 puts the next header at 20; the loop stops once fewer than 4
    // bytes remain.
    for (uint64_t position = 0; position + 4 <= stream_.size();) {
        const uint16_t id = streamReader_.ReadU16(position);
        const uint16_t length = streamReader_.ReadU16(position + 2);
        records_.push_back({id, length, static_cast<uint32_t>(position + 4)});
        position += 4 + uint64_t{length};
    }

    std::unique_ptr<Worksheet> sheet;
    auto closeSheet = [&] {
        if (sheet)
            Worksheets.push_back(std::move(sheet));
    };
    const std::vector<uint64_t> namedStrings = NamedSharedStrings();
    uint64_t sharedStringBase = 0; // a second table goes on with the indices after the first
    std::vector<std::wstring> sheetNames;
    size_t nextName = 0;
    // The substream type from offset 2 of the latest BOF; it is reset once a sheet is opened, so
    // only the first INDEX of a worksheet substream opens one.
    uint16_t bofType = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
        const RecordRef& record = records_[i];
        switch (record.Id) {
        case kBof2:
        case kBof3:
        case kBof4:
        case kBof5And8:
            // A new BOF ends any open sheet, so records of a following chart or other substream
            // are never added to it.
            closeSheet();
            bofType = RecordData(record).ReadU16(2);
            break;
        case kEof:
            // After EOF no sheet is open until the next worksheet INDEX, so cell records in
            // between are ignored by the default case.
            closeSheet();
            break;
        case kIndex:
            if (bofType == kWorksheetSubstream) {
                closeSheet();
                bofType = 0;
                // Sheets past the cap are not read: their cells stay out with them.
                if (Worksheets.size() >= kMaxSheets)
                    break;
                sheet = std::make_unique<Worksheet>();
                // More worksheets than names: the rest are named as a sheet without a name is.
                sheet->Name = nextName < sheetNames.size() ? sheetNames[nextName++] : L"Unknown";
                CDataReader& r = RecordData(record);
                // BIFF8 stores the row bounds as 32-bit values at 4 and 8, older versions as
                // 16-bit values at 4 and 6; both are clamped so RowCount never exceeds kMaxRows
                // and FirstRow never exceeds RowCount.
                if (Version == VersionBiff8) {
                    sheet->RowCount = std::min<uint32_t>(r.ReadU32(8), kMaxRows);
                    sheet->FirstRow = std::min<uint32_t>(r.ReadU32(4), sheet->RowCount);
                } else {
                    sheet->RowCount = std::min<uint32_t>(r.ReadU16(6), kMaxRows);
                    sheet->FirstRow = std::min<uint32_t>(r.ReadU16(4), sheet->RowCount);
                }
            }
            break;
        case kBoundSheet:
            // Names are matched to sheets by order: the n-th worksheet opened takes the n-th name
            // collected by then.
            ReadBoundSheet(record, sheetNames);
            break;
        case kColInfo:
            if (sheet) {
                CDataReader& r = RecordData(record);
                // The option word at 8 is stored whole, and its bit 0 again as a field of its own,
                // beside the four 16-bit fields at 0, 2, 4 and 6.
                const uint16_t options = r.ReadU16(8);
                sheet->ColumnInfos.push_back({r.ReadU16(0), r.ReadU16(2), r.ReadU16(4),
                                              static_cast<uint16_t>(options & 1), r.ReadU16(6), options});
            }
            break;
        case kHyperlink:
            if (sheet)
                ReadHyperlink(*sheet, record);
            break;
        case kFont:
        case kFont3:
            ReadFont(record);
            break;
        case kFormat:
            ReadFormat(record);
            break;
        case kXf:
            // XF records are only kept as references; ReadXf decodes one each time a cell's style
            // is needed.
            XfRecords.push_back(record);
            break;
        case kSst:
            // ReadSharedStrings reads the CONTINUE records after index i itself; this loop still
            // visits them, and they fall to the default case, where ReadCellRecord ignores their
            // id.
            sharedStringBase += ReadSharedStrings(i, sharedStringBase, namedStrings);
            break;
        default:
            // Any other record inside an open sheet goes to ReadCellRecord, which keeps only the
            // cell kinds it knows.
            if (sheet)
                ReadCellRecord(*sheet, record);
            break;
        }
    }
    // The last sheet is kept even when no EOF or BOF closes it.
    closeSheet();
}

CBiffStringReader CSpreadsheet::StringsAt(const RecordRef& record, uint32_t offset) const
{
    CBiffStringReader strings;
    const uint64_t start = uint64_t{record.DataOffset} + offset;
    const uint64_t end = std::min<uint64_t>(uint64_t{record.DataOffset} + record.Length, stream_.size());
    // The reader covers the data from offset on, cut at the record's end or the stream's end,
    // whichever comes first; an offset outside the record, or data starting past the stream,
    // leaves it with no segment.
    if (offset < record.Length && start < end)
        strings.AddSegment(stream_.data() + start, static_cast<size_t>(end - start));
    return strings;
}

std::wstring CSpreadsheet::ReadRecordString(const RecordRef& record, uint32_t offset, bool shortCount) const
{
    CBiffStringReader strings = StringsAt(record, offset);
    std::wstring text;
    // BIFF8 strings use the BIFF8 string layout and every earlier version ANSI text; shortCount is
    // passed through unchanged.
    if (Version == VersionBiff8)
        strings.ReadBiff8String(text, shortCount);
    else
        strings.ReadAnsiString(text, shortCount);
    return text;
}

void CSpreadsheet::ReadBoundSheet(const RecordRef& record, std::vector<std::wstring>& names)
{
    if (RecordData(record).ReadU8(5) != 0)
        return; // a chart, macro or dialog sheet
    if (names.size() >= kMaxSheets)
        return; // no worksheet past the cap is listed to be named
    const std::wstring name = ReadRecordString(record, 6, true);
    // An empty name is stored as "Unknown", the same name a sheet gets when no name is left for
    // it.
    names.push_back(name.empty() ? L"Unknown" : name);
}

void CSpreadsheet::ReadCellRecord(Worksheet& sheet, const RecordRef& record)
{
    // Only decides whether a record is kept for the sheet and widens ColumnCount; GetRowCells
    // decodes the contents later.
    CDataReader& r = RecordData(record);
    switch (record.Id) {
    case kFormula:
    case kFormula4:
    case kRk:
    case kRk3:
    case kRString:
    case kLabelSst:
    case kBlank:
    case kNumber:
    case kLabel:
    case kBoolErr: {
        const uint16_t row = r.ReadU16(0);
        const uint16_t column = r.ReadU16(2);
        // Cells outside the row or column cap are dropped here, so GetRowCells never sees them;
        // ColumnCount is one past the highest column kept, e.g. a cell in column 7 makes it at
        // least 8.
        if (row > kMaxRows || column > kMaxColumns)
            return;
        sheet.ColumnCount = std::max<uint32_t>(sheet.ColumnCount, column + 1u);
        sheet.CellRecords.push_back(record);
        return;
    }
    case kString:
        // Not a cell: the text result of the formula before it, which reads it as its next record.
        sheet.CellRecords.push_back(record);
        return;
    case kMulRk:
    case kMulBlank: {
        const uint16_t row = r.ReadU16(0);
        // The last column is the final 16-bit word of the record, e.g. offset 20 in a 22-byte
        // record; a record under 2 bytes reads offset 0 instead.
        const uint16_t lastColumn = r.ReadU16(record.Length >= 2 ? record.Length - 2u : 0u);
        if (row > kMaxRows || lastColumn > kMaxColumns)
            return;
        sheet.ColumnCount = std::max<uint32_t>(sheet.ColumnCount, lastColumn + 1u);
        sheet.CellRecords.push_back(record);
        return;
    }
    case kSharedFormula:
    case kArray: {
        // The range: first and last row (16 bits), first and last column (8 bits).
        const uint16_t firstRow = r.ReadU16(0);
        const uint16_t lastRow = r.ReadU16(2);
        const uint8_t firstColumn = r.ReadU8(4);
        const uint8_t lastColumn = r.ReadU8(5);
        if (firstRow > kMaxRows || lastRow > kMaxRows || firstColumn > kMaxColumns ||
            lastColumn > kMaxColumns)
            return;
        // These ranges only widen the column count and are not kept as cell records.
        sheet.ColumnCount = std::max<uint32_t>(sheet.ColumnCount, lastColumn + 1u);
        return;
    }
    default:
        return;
    }
}

void CSpreadsheet::ReadHyperlink(Worksheet& sheet, const RecordRef& record)
{
    CDataReader& r = RecordData(record);
    const uint16_t firstRow = r.ReadU16(0);
    const uint16_t lastRow = r.ReadU16(2);
    const uint16_t firstColumn = r.ReadU16(4);
    const uint16_t lastColumn = r.ReadU16(6);
    // Only links that cover a single cell are kept.
    if (firstRow != lastRow || firstColumn != lastColumn)
        return;
    // Without a display name the URL moniker's class id stands at 32; else it follows the name.
    const uint32_t at32 = r.ReadU32(32);
    // Traced: when the top 16 bits of the word at 32 are not 0x79EA, the word is taken as a count
    // of 16-bit units, so a value of 5 puts the length field at 52 + 10 = 62.
    const uint64_t lengthAt = (at32 >> 16) == 0x79EA ? 48 : 52 + 2 * uint64_t{at32};
    const uint32_t byteLength = r.ReadU32(lengthAt);
    // The URL must be at most 255 bytes and lie inside the record, or the link is dropped.
    if (byteLength > 255 || lengthAt + 4 + byteLength > record.Length)
        return;
    std::u16string units;
    // An odd byte length drops its last byte, and a NUL unit ends the text early.
    for (uint32_t i = 0; i < byteLength / 2; ++i) {
        const uint16_t unit = r.ReadU16(lengthAt + 4 + 2 * i);
        if (unit == 0)
            break;
        units.push_back(static_cast<char16_t>(unit));
    }
    sheet.Hyperlinks.push_back(
        {firstRow, lastRow, firstColumn, lastColumn, MakeSharedText(WideFromUtf16(units))});
}

void CSpreadsheet::ReadFont(const RecordRef& record)
{
    CDataReader& r = RecordData(record);
    FontEntry font;
    // Stored negated, e.g. a raw 200 gives 200 / 19.8 = 10.1, truncated to 10, so Height is -10.
    font.Height = static_cast<int16_t>(-static_cast<int>(r.ReadU16(0) / 19.8));
    font.Options = r.ReadU16(2);
    font.ColourIndex = r.ReadU16(4);
    font.Weight = r.ReadU16(6);
    font.Escapement = r.ReadU16(8);
    font.Underline = r.ReadU8(10);
    font.Family = r.ReadU8(11);
    font.Charset = r.ReadU8(12);
    font.Reserved = r.ReadU8(13);
    font.NameLength = r.ReadU8(14);
    // The name is read starting at offset 14, the same byte stored as NameLength.
    font.Name = ReadRecordString(record, 14, true);
    Fonts.push_back(std::move(font));
}

void CSpreadsheet::ReadFormat(const RecordRef& record)
{
    const uint16_t index = RecordData(record).ReadU16(0);
    // Date formats keep their built-in patterns: a file's own format text is in the spreadsheet's
    // syntax, never a strftime pattern.
    if (IsDateFormatIndex(index))
        return;
    // BIFF8 format strings are read with shortCount false and earlier versions with true; a later
    // FORMAT record with the same index replaces the earlier text.
    NumberFormats[index] = ReadRecordString(record, 2, Version != VersionBiff8);
}

std::vector<uint64_t> CSpreadsheet::NamedSharedStrings()
{
    // Collects the index at offset 6 of every LABELSST record in any substream, sorted and without
    // duplicates, so ReadSharedStrings can walk the table in step with it.
    std::vector<uint64_t> named;
    for (const RecordRef& record : records_)
        if (record.Id == kLabelSst)
            named.push_back(RecordData(record).ReadU32(6));
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    return named;
}

uint64_t CSpreadsheet::ReadSharedStrings(size_t sstIndex, uint64_t base, const std::vector<uint64_t>& wanted)
{
    const RecordRef& sst = records_[sstIndex];
    // The unique-string count at offset 4 bounds the walk, and the strings start at offset 8.
    const uint32_t uniqueCount = RecordData(sst).ReadU32(4);
    if (uniqueCount == 0)
        return 0;
    CBiffStringReader strings = StringsAt(sst, 8);
    // The CONTINUE records right after the table are appended as further segments of the same
    // reader.
    for (size_t i = sstIndex + 1; i < records_.size() && records_[i].Id == kContinue; ++i) {
        const CBiffStringReader piece = StringsAt(records_[i], 0);
        strings.AddSegments(piece);
    }
    // Every string keeps its index, an empty one too; the table ends where the data does. Only the
    // strings a cell names are kept; the walk ends after the last of them.
    auto next = std::lower_bound(wanted.begin(), wanted.end(), base);
    // Traced with base 0 and wanted {2, 5}: indices 0, 1, 3 and 4 are skipped, 2 and 5 are kept,
    // and the walk ends after 5, returning 6.
    uint32_t read = 0;
    for (; read < uniqueCount && next != wanted.end() && !strings.AtEnd(); ++read) {
        const uint64_t index = base + read;
        bool complete = false;
        // Kept texts are pushed in ascending index order, which SharedString's binary search over
        // sharedStringIndices_ needs.
        if (*next == index) {
            std::wstring text;
            complete = strings.ReadBiff8String(text, false, kMaxCellText);
            SharedStrings.push_back(MakeSharedText(std::move(text)));
            sharedStringIndices_.push_back(index);
            ++next;
        } else {
            complete = strings.SkipBiff8String();
        }
        // A string cut short still counts as read before the walk stops.
        if (!complete) {
            ++read;
            break;
        }
    }
    return read;
}
