/*
 * Decides a file's kind from its leading bytes in a fixed order of tests: ZIP and compound-file
 * headers are looked inside first, then a table keyed on the first four bytes, then three- and
 * two-byte starts, then marks at fixed offsets further in. A table row either compares more bytes
 * at an offset or runs a sub-test. Each stage that gives Unknown hands on to the next, so a later
 * stage can still name the data. MayDetectFileType repeats the same starts and marks on a raw
 * buffer without a reader, so a test added to DetectFileType must also be added there.
 */
#include "formats/detect/DetectFileType.h"

#include "filesystems/DataReader.h"
#include "formats/archives/ZipFile.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/Signature.h"
#include "formats/images/TiffParser.h"
#include "formats/office/CompoundFile.h"
#include "foundation/ByteOrder.h"
#include "foundation/TextUtilities.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Little-endian whatever order an earlier parser left the reader in.
uint32_t U32(CDataReader& reader, uint64_t position)
{
    return reader.ReadU32(position, true);
}
uint16_t U16(CDataReader& reader, uint64_t position)
{
    return reader.ReadU16(position, true);
}
uint16_t U16BigEndian(CDataReader& reader, uint64_t position)
{
    // Built from two single bytes, so the result does not depend on the byte order the reader was
    // left in: bytes 0x00 0x0C give 12.
    return static_cast<uint16_t>(reader.ReadU8(position) << 8 | reader.ReadU8(position + 1));
}

// Sub-tests that decide a kind themselves give Unknown to let the later steps try.
using SubTest = DetectedType (*)(CDataReader&);

DetectedType IconTest(CDataReader& reader, DetectedType kind)
{
    // The count is widened from 16 bits, so count * 16 + 6 cannot overflow.
    const uint32_t count = U16(reader, 4);
    // A count of zero is rejected. Otherwise the word at 18 must equal 6 plus 16 per entry: one
    // entry needs 22, and three entries need 54.
    if (count < 1 || U32(reader, 18) != count * 16 + 6)
        return DetectedType::Unknown;
    // Any other value at byte 8 gives Unknown, so the later stages may still name the data.
    switch (reader.ReadU8(8)) {
    case 0:
    case 2:
    case 8:
    case 16:
    case 32:
    case 64:
        return kind;
    default:
        return DetectedType::Unknown;
    }
}

DetectedType PaintShopProTest(CDataReader& reader)
{
    // Shared by two rows: the row for these leading bytes, and the fallback of the row that first
    // looks for other text at offset 4.
    return BytesAt(reader, 4, "t Shop Pro Image File") ? DetectedType::Psp : DetectedType::Unknown;
}

DetectedType TiffProbe(CDataReader& reader)
{
    // Taken from the raw first word before parsing, because the two byte orders are matched
    // against the make differently below.
    const bool bigEndian = U32(reader, 0) == Tag("MM\x00\x2A"sv);
    CTiffParser parser;
    parser.Parse(reader);
    // The maker words below are all lower case, so matching relies on the make being lowered here.
    // An empty make gives plain Tiff.
    const std::string make = ToLowerA(parser.GetMake().c_str());
    if (make.empty())
        return DetectedType::Tiff;

    // Big-endian files must have exactly "canon", while little-endian ones only need to contain
    // it. A big-endian "canon inc." therefore falls through the list below and ends as Tiff.
    if (bigEndian ? make == "canon" : make.find("canon") != std::string::npos)
        return DetectedType::Cr2;
    static constexpr std::pair<std::string_view, DetectedType> makers[] = {
        {"nikon", DetectedType::Nef},   {"sony", DetectedType::Sr2},
        {"kodak", DetectedType::Dcr},   {"hasselblad", DetectedType::ThreeFr},
        {"olympus", DetectedType::Orf}, {"samsung", DetectedType::Dng},
        {"mamiya", DetectedType::Mef},  {"panasonic", DetectedType::Raw},
        {"epson", DetectedType::Erf},   {"leica", DetectedType::Raw},
        {"pentax", DetectedType::Pef},
    };
    // Substring match in list order, where the first word found wins: "nikon corporation" gives
    // Nef.
    for (const auto& [word, kind] : makers)
        if (make.find(word) != std::string::npos)
            return kind;
    return DetectedType::Tiff;
}

// claims, when given, keeps the sectors the structures of other compound files of the source were
// read from: a header whose structures meet them is no document of its own.
DetectedType CompoundProbe(CDataReader& reader, CCompoundFileClaims* claims)
{
    // Damage anywhere in a compound file only means it is not one of the documents named below.
    try {
        // Any exception thrown while attaching, parsing or reading entries is swallowed below and
        // gives Unknown.
        CCompoundFile file;
        file.Attach(reader, claims);
        // A nonzero result from Parse counts as failure.
        if (file.Parse() != 0)
            return DetectedType::Unknown;
        static constexpr std::pair<std::u16string_view, DetectedType> streams[] = {
            {u"WordDocument", DetectedType::Doc},
            {u"Workbook", DetectedType::Xls},
            {u"PowerPoint", DetectedType::Ppt},
            {u"VisioDocument", DetectedType::Vsd},
        };
        // Entries are checked in directory order. The first entry whose name begins with any of
        // the four prefixes decides, so a longer name such as "WorkbookCopy" also gives Xls.
        for (int i = 0; i < file.GetEntryCount(); ++i) {
            const CompoundDirEntry* entry = file.GetEntry(i);
            for (const auto& [prefix, kind] : streams)
                if (entry->NameBeginsWith(prefix))
                    return kind;
        }
    } catch (...) {
    }
    // Reached both when no entry matched and after any exception.
    return DetectedType::Unknown;
}

// ZIP packages are told apart by the names of the members from the start on; the memo, when given,
// keeps what the walks over one source learnt, so that the clusters an archive's members begin are
// not each walked to its end.
DetectedType ZipProbe(CDataReader& reader, CZipNamesMemo* zipNames)
{
    // A bit set of the member names found.
    const uint8_t marks = CZipFile::GetNameMarks(reader, zipNames);
    // Without the content-types name the archive is plain Zip, whatever other marks are set.
    if (!(marks & ContentTypesName))
        return DetectedType::Zip;
    // Checked in this order, so a package that carries both the workbook and the document marks is
    // named Xlsx.
    if (marks & WorkbookRelsName)
        return DetectedType::Xlsx;
    if (marks & DocumentRelsName)
        return DetectedType::Docx;
    if (marks & PresentationRelsName)
        return DetectedType::Pptx;
    return DetectedType::Zip;
}

// A signature on bytes 0-3: the kind it gives, either after a comparison of further bytes (none when
// `bytes` is empty) or as a sub-test of its own decides.
struct SignatureRow
{
    // The first four bytes, packed the same way as the little-endian read of the data.
    uint32_t d0;
    DetectedType kind = DetectedType::Unknown;
    // The offset and the bytes are compared only when test is null.
    uint32_t offset = 0;
    std::string_view bytes{};
    // When set, the sub-test alone decides, and kind, offset and bytes are ignored.
    SubTest test = nullptr;
};

// Constexpr, so the whole table is built at compile time.
constexpr SignatureRow Row(std::string_view d0, DetectedType kind, uint32_t offset = 0,
                           std::string_view bytes = {})
{
    return SignatureRow{Tag(d0), kind, offset, bytes, nullptr};
}
constexpr SignatureRow Row(std::string_view d0, SubTest test)
{
    return SignatureRow{Tag(d0), DetectedType::Unknown, 0, {}, test};
}

using D = DetectedType;

// BySignature stops at the first row whose four bytes match, even when that row gives Unknown. A
// second row with the same start would never be tested.
constexpr SignatureRow signatures[] = {
    Row("\x89PNG"sv,
        [](CDataReader& r) {
            // Both forms at offset 8 are accepted, but only after the bytes at offset 4 match.
            return BytesAt(r, 4, "\x0D\x0A\x1A\x0A"sv) &&
                           (BytesAt(r, 8, "\x00\x00\x00\x0DIHDR"sv) || BytesAt(r, 8, "IHDR"sv))
                       ? D::Png
                       : D::Unknown;
        }),
    Row("\x8BJNG"sv, D::Jpeg),
    Row("GIF8"sv, D::Gif),
    Row("8BPS"sv, D::Psd),
    Row("\x00\x00\x00\x0C"sv, D::Jp2, 4, "\x6A\x50\x20\x20"sv),
    Row("\x0A\x05\x01\x08"sv, D::Pcx),
    Row("\xD7\xCD\xC6\x9A"sv, D::Wmf),
    Row("\x01\x00\x00\x00"sv, D::Emf, 4, "\x58\x00\x00\x00"sv),
    Row("\x00\x00\x01\x00"sv, [](CDataReader& r) { return IconTest(r, D::Ico); }),
    Row("\x00\x00\x02\x00"sv, [](CDataReader& r) { return IconTest(r, D::Cur); }),
    Row("Pain"sv, PaintShopProTest),
    Row("//Ma"sv, [](CDataReader& r) { return BytesAt(r, 4, "ya"sv) ? D::Ma : PaintShopProTest(r); }),
    Row("\xC5\xD0\xD3\xC6"sv, D::Ai),
    Row("%!PS"sv, D::Eps, 4, "-Ado"sv),
    Row("AC10"sv, D::Dwg),
    Row("Auto"sv, D::Dxf, 4, "CAD Binary DX"sv),
    Row("LWSC"sv, D::Lws),
    Row("FORM"sv,
        [](CDataReader& r) {
            // The type word at offset 8 decides. Any other word gives Unknown.
            if (BytesAt(r, 8, "LWO2"sv) || BytesAt(r, 8, "LWOB"sv))
                return D::Lwo;
            if (BytesAt(r, 8, "AIFF"sv))
                return D::Aiff;
            return BytesAt(r, 8, "AIFC"sv) ? D::Aifc : D::Unknown;
        }),
    Row("\x06\x06\xED\xF5"sv, D::Indd, 4, "\xD8\x1D\x46\xE5"sv),
    Row("\xBD\x31\xEF\xE7"sv, D::Indd, 4, "\xFE\x74\xB7\x1D"sv),
    Row("    "sv, D::Fon, 4, "  in"sv),
    Row("II\x2A\x00"sv, TiffProbe),
    Row("MM\x00\x2A"sv, TiffProbe),
    Row("II\x1A\x00"sv, [](CDataReader& r) { return BytesAt(r, 6, "HEAPCCDR"sv) ? D::Crw : D::Ciff; }),
    Row("HEAP"sv, D::Crw, 4, "CCDR"sv),
    Row("FUJI"sv, D::Raf, 4, "FILM"sv),
    Row("\x00MRM"sv, D::Mrw),
    Row("IIRO"sv, D::Orf),
    Row("IIRS"sv, D::Orf),
    Row("MMOR"sv, D::Orf),
    Row("IIU\x00"sv, D::Raw),
    Row("FOVb"sv, D::X3f),
    Row("RIFF"sv,
        [](CDataReader& r) {
            // These are prefix compares at offset 8. Any other RIFF data still gets the generic
            // Riff kind rather than Unknown.
            if (BytesAt(r, 8, "AVI"sv))
                return D::Avi;
            if (BytesAt(r, 8, "WAVE"sv))
                return D::Wav;
            if (BytesAt(r, 8, "ACON"sv))
                return D::Cur;
            if (BytesAt(r, 8, "RMID"sv))
                return D::Midi;
            return BytesAt(r, 8, "CDR"sv) ? D::Cdr : D::Riff;
        }),
    Row("\x30\x26\xB2\x75"sv,
        [](CDataReader& r) { return BytesAt(r, 4, "\x8E\x66\xCF\x11"sv) ? D::Wma : D::Wmv; }),
    Row(".RMF"sv, D::Rm),
    Row("\x2E\x72\x61\xFD"sv, D::Ram),
    Row("MThd"sv, D::Midi),
    Row(".snd"sv, D::Snd),
    Row("OggS"sv, D::Ogg),
    Row("Crea"sv, D::Voc, 4, "tive"sv),
    Row("\x00\x01\x00\x00"sv,
        [](CDataReader& r) {
            // Read big-endian whatever the reader's order, because these fields are compared as
            // numbers.
            const int numTables = U16BigEndian(r, 4);
            const int searchRange = U16BigEndian(r, 6);
            const int rangeShift = U16BigEndian(r, 10);
            // With 10 tables and a search range of 128, the range shift must be 32. Zero tables
            // are excluded, because all-zero fields would otherwise satisfy the equation.
            if (numTables != 0 && rangeShift == numTables * 16 - searchRange)
                return D::Ttf;
            return BytesAt(r, 4, "MSIS"sv) ? D::Mny : D::Unknown;
        }),
    Row("%PDF"sv, D::Pdf, 4, "-1."sv),
    Row("{\\rt"sv, D::Rtf, 4, "f1"sv),
    Row("<?xm"sv, D::Xml),
    Row("<HTM"sv, D::Html),
    Row("<htm"sv, D::Html),
    Row("<!DO"sv, D::Html),
    Row("\xFFWPC"sv, D::Wpd),
    Row("\x31\xBE\x00\x00"sv, D::Wri),
    Row("\x32\xBE\x00\x00"sv, D::Wri),
    Row("\x00\x00\x1A\x00"sv,
        [](CDataReader& r) {
            // The four bytes after the start choose between three kinds. Any other bytes give
            // Unknown.
            if (BytesAt(r, 4, "\x00\x10\x04\x00"sv))
                return D::Wk3;
            if (BytesAt(r, 4, "\x02\x10\x04\x00"sv))
                return D::Wk4;
            return BytesAt(r, 4, "\x07\x80\x01\x00"sv) ? D::Fm3 : D::Unknown;
        }),
    Row("\x3F\x5F\x03\x00"sv, D::Hlp),
    Row("L\x00\x00\x00"sv, D::Lnk, 4, "\x01\x14\x02"sv),
    Row("From"sv,
        [](CDataReader& r) {
            // Any one of the three separators after the first word gives Eml.
            return BytesAt(r, 4, ": "sv) || BytesAt(r, 4, " ???"sv) || BytesAt(r, 4, " - "sv) ? D::Eml
                                                                                              : D::Unknown;
        }),
    // Looked inside by CompoundProbe before the table.
    Row("\xD0\xCF\x11\xE0"sv, [](CDataReader&) { return D::Unknown; }),
    // Looked inside by ZipProbe before the table.
    Row("PK\x03\x04"sv, D::Zip),
    Row("Rar!"sv, D::Rar, 4, "\x1A\x07\x00"sv),
    Row("MSCF"sv, D::Cab),
    Row("\x5F\x27\xA8\x89"sv, D::Jar),
    Row("\x03\x63\x08\x0A"sv, D::Dbf),
    Row("!BDN"sv, D::Pst),
    Row("\xCF\xAD\x12\xFE"sv, D::Dbx),
    Row("\xAC\x9E\xBD\x8F"sv, D::Qdf),
    Row("\x01\x0F\x00\x00"sv,
        [](CDataReader& r) {
            // Read little-endian, and only the two listed values are accepted.
            const uint32_t value = U32(r, 4);
            return value == 0 || value == 0x108 ? D::Mdf : D::Unknown;
        }),
    Row("\x99\x01\xA2\x04"sv, D::Pkr, 4, "\x3C"sv),
    Row("\x95\x01\xCF\x04"sv, D::Skr, 4, "\x36"sv),
};

// A linear scan. Unknown here does not end detection, because DetectFileType goes on to its later
// stages.
DetectedType BySignature(CDataReader& reader, uint32_t d0)
{
    for (const SignatureRow& row : signatures) {
        if (row.d0 != d0)
            continue;
        if (row.test)
            return row.test(reader);
        // A row whose bytes are empty matches on the first four bytes alone.
        return BytesAt(reader, row.offset, row.bytes) ? row.kind : D::Unknown;
    }
    return D::Unknown;
}

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

DetectedType ByFirstTwoBytes(CDataReader& reader, uint32_t d0)
{
    // Bytes 2 and 3 of the data, since d0 holds the first byte in its low bits.
    const uint8_t b2 = static_cast<uint8_t>(d0 >> 16), b3 = static_cast<uint8_t>(d0 >> 24);
    // A portable map needs a line feed at byte 2 and a digit at byte 3: "P5\n1" qualifies, "P5 1"
    // does not.
    const bool portableMapHeader = b2 == 0x0A && IsDigit(b3);
    // The low 16 bits are the first two bytes.
    switch (d0 & 0xFFFF) {
    case Tag("BM\0\0"sv):
        return U16(reader, 6) == 0 ? D::Bmp : D::Unknown;
    case Tag("P4\0\0"sv):
        return portableMapHeader ? D::Pbm : D::Unknown;
    case Tag("P2\0\0"sv):
    case Tag("P5\0\0"sv):
        return portableMapHeader ? D::Pgm : D::Unknown;
    case Tag("P3\0\0"sv):
    case Tag("P6\0\0"sv):
        return portableMapHeader ? D::Ppm : D::Unknown;
    case Tag("\x1F\x8B\0\0"sv): {
        const uint8_t b9 = reader.ReadU8(9);
        // Byte 2 must be 8, and byte 3 must be at most 0x1F with bit 0x08 set (0x08 passes, 0x18
        // passes, 0x20 fails). Byte 9 must be at most 13 or 0xFF.
        return b2 == 8 && b3 <= 0x1F && (b3 & 0x08) && (b9 <= 13 || b9 == 0xFF) ? D::Gzip : D::Unknown;
    }
    case Tag("MZ\0\0"sv):
    case Tag("ZM\0\0"sv): {
        // A negative offset lies before the data: nothing is there.
        const auto newHeader = static_cast<int32_t>(U32(reader, 60));
        // An offset of 0x80 looks for the mark at 128, while 0xFFFFFFF0 reads as -16 and gives
        // Unknown.
        return newHeader >= 0 && BytesAt(reader, static_cast<uint64_t>(newHeader), "PE\0\0"sv) ? D::Exe
                                                                                               : D::Unknown;
    }
    case Tag("\x60\xEA\0\0"sv):
        return reader.ReadU8(7) < 0x20 && reader.ReadU8(10) == 2 ? D::Arj : D::Unknown;
    default:
        return D::Unknown;
    }
}

} // namespace

DetectedType DetectFileType(CDataReader& reader, CZipNamesMemo* zipNames, CCompoundFileClaims* compoundFiles)
{
    // Read once and shared by every stage below.
    const uint32_t d0 = U32(reader, 0);
    // ZipProbe always names a kind, so ZIP data never reaches the table.
    if (d0 == Tag("PK\x03\x04"sv))
        return ZipProbe(reader, zipNames);
    // Falls through to the table only when the probe gives Unknown. The table's row for this start
    // then also gives Unknown, so the later stages run.
    if (d0 == Tag("\xD0\xCF\x11\xE0"sv))
        if (const DetectedType kind = CompoundProbe(reader, compoundFiles); kind != D::Unknown)
            return kind;

    if (const DetectedType kind = BySignature(reader, d0); kind != D::Unknown)
        return kind;

    // The low 24 bits are the first three bytes.
    switch (d0 & 0xFFFFFF) {
    case Tag("FWS\0"sv):
    case Tag("CWS\0"sv):
        // The fourth byte must be below 31. "FWS" followed by 0x0A gives Swf, while 0x40 falls
        // through to the later stages.
        if ((d0 >> 24) < 31)
            return D::Swf;
        break;
    case Tag("ID3\0"sv):
        return D::Mp3;
    case Tag("\xFF\xD8\xFF\0"sv):
        return D::Jpeg;
    default:
        break;
    }

    if (const DetectedType kind = ByFirstTwoBytes(reader, d0); kind != D::Unknown)
        return kind;

    // Three bytes at offset 2, after whatever the first two bytes hold.
    if (BytesAt(reader, 2, "-lh"sv) || BytesAt(reader, 2, "-lz"sv))
        return D::Lha;

    if (BytesAt(reader, 4, "Standard"sv))
        return D::Mdb;
    if (BytesAt(reader, 4, "mdat"sv))
        return D::Qt;
    if (BytesAt(reader, 4, "moov"sv))
        return D::Mov;

    if (BytesAt(reader, 257, "ustar"sv))
        return D::Tar;
    // This is the furthest read of all: bytes 522 to 525. MayDetectFileTypeBytes is 526 for this
    // reason.
    if (BytesAt(reader, 522, "\x00\x11\x02\xFF"sv))
        return D::Pict;
    return D::Unknown;
}

bool MayDetectFileType(const uint8_t* bytes)
{
    // The first words of the signature table, sorted once for a binary search.
    static const auto tableWords = [] {
        // One word per table row. Repeated words do no harm to the binary search.
        std::array<uint32_t, std::size(signatures)> words{};
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = signatures[i].d0;
        // std::binary_search needs the words sorted.
        std::sort(words.begin(), words.end());
        return words;
    }();
    const auto at = [bytes](size_t offset, std::string_view expected) {
        return std::memcmp(bytes + offset, expected.data(), expected.size()) == 0;
    };
    // The same value U32(reader, 0) gives, so the table words compare alike.
    const uint32_t d0 = ondrevo::LoadU32LE(bytes);
    // True even when that row's further bytes would reject the data: the answer is only whether
    // detection may succeed.
    if (std::binary_search(tableWords.begin(), tableWords.end(), d0))
        return true;
    // The three- and two-byte starts and the marks further in that DetectFileType tests after the
    // table; keep these in step with it.
    switch (d0 & 0xFFFFFF) {
    case Tag("FWS\0"sv):
    case Tag("CWS\0"sv):
    case Tag("ID3\0"sv):
    case Tag("\xFF\xD8\xFF\0"sv):
        return true;
    default:
        break;
    }
    switch (d0 & 0xFFFF) {
    case Tag("BM\0\0"sv):
    case Tag("P2\0\0"sv):
    case Tag("P3\0\0"sv):
    case Tag("P4\0\0"sv):
    case Tag("P5\0\0"sv):
    case Tag("P6\0\0"sv):
    case Tag("\x1F\x8B\0\0"sv):
    case Tag("MZ\0\0"sv):
    case Tag("ZM\0\0"sv):
    case Tag("\x60\xEA\0\0"sv):
        return true;
    default:
        break;
    }
    // The reads stay within the first 526 bytes, with "ustar" ending at 262 and the last mark at
    // 526. A caller must supply that many bytes.
    return at(2, "-lh"sv) || at(2, "-lz"sv) || at(4, "Standard"sv) || at(4, "mdat"sv) || at(4, "moov"sv) ||
           at(257, "ustar"sv) || at(522, "\x00\x11\x02\xFF"sv);
}
