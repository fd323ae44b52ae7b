/*
 * Checks DetectFileType, which reads a file's first bytes and names its kind as a DetectedType.
 * Each test wraps a byte vector in a CMemoryReader through Detect, or reads a project sample, and
 * compares the result. One table covers signatures found at the start of the data; the other tests
 * cover signatures found further in, executable header offsets, ZIP members and TIFF camera makes.
 * Further tests check the byte order the reader is left with, the lookup from a kind to a FileType
 * row, and which read faults detection absorbs and which reach the caller.
 */
#include "formats/detect/DetectFileType.h"

#include "FormatSamples.h"
#include "filesystems/WindowSource.h"
#include "formats/FileTypes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::string_literals;
using namespace ondrevo::test;
using D = DetectedType;

// The memory reader owns the moved vector and lives only for this call, so each detection starts
// from a fresh reader.
DetectedType Detect(std::vector<uint8_t> data)
{
    CMemoryReader memory(std::move(data));
    return DetectFileType(memory.Reader());
}

DetectedType DetectSample(const std::string& name)
{
    return Detect(ReadFileBytes(FormatSample(name)));
}

// The first bytes at `offset`, zero-padded before them.
std::vector<uint8_t> At(size_t offset, std::string_view bytes, size_t total = 0)
{
    // The buffer is long enough for both the requested total and the bytes placed at offset.
    // At(522, four bytes) gives 526 bytes, and At(257, "ustar", 1024) gives 1024.
    std::vector<uint8_t> data(std::max(total, offset + bytes.size()), 0);
    std::copy(bytes.begin(), bytes.end(), data.begin() + offset);
    return data;
}

struct Case
{
    // Printed after a failed expectation so the failing row can be found.
    const char* what;
    // Rows are built with the s suffix so that embedded zero bytes stay part of the string instead
    // of ending a C string early.
    std::string bytes;
    DetectedType expected;
};

TEST(DetectFileType, TellsKindsByTheirFirstBytes)
{
    const Case cases[] = {
        {"png", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, D::Png},
        {"png without length", "\x89PNG\r\n\x1A\nIHDR"s, D::Png},
        {"png without IHDR", "\x89PNG\r\n\x1A\n\0\0\0\x0DIDAT"s, D::Unknown},
        {"jng", "\x8BJNG\r\n\x1A\n"s, D::Jpeg},
        {"jpeg", "\xFF\xD8\xFF\xE0"s, D::Jpeg},
        {"gif", "GIF89a"s, D::Gif},
        {"psd", "8BPS\0\x01"s, D::Psd},
        {"jp2", "\0\0\0\x0CjP  "s, D::Jp2},
        {"emf", "\x01\0\0\0\x58\0\0\0"s, D::Emf},
        {"emf with other header size", "\x01\0\0\0\x6C\0\0\0"s, D::Unknown},
        {"ico", "\0\0\x01\0\x01\0\x10\x10\0\0\x01\0\x20\0\0\0\0\0\x16\0\0\0"s, D::Ico},
        {"ico with 3 colours", "\0\0\x01\0\x01\0\x10\x10\x03\0\x01\0\x20\0\0\0\0\0\x16\0\0\0"s, D::Unknown},
        {"cur", "\0\0\x02\0\x01\0\x20\x20\x02\0\x01\0\x20\0\0\0\0\0\x16\0\0\0"s, D::Cur},
        {"icon with no image", "\0\0\x01\0\0\0"s, D::Unknown},
        {"paint shop pro", "Paint Shop Pro Image File\n"s, D::Psp},
        {"maya", "//Maya ASCII"s, D::Ma},
        {"//Ma without ya", "//Mat Shop Pro Image File"s, D::Psp},
        {"eps", "%!PS-Adobe-3.0 EPSF"s, D::Eps},
        {"postscript without -Ado", "%!PS\n"s, D::Unknown},
        {"dxf", "AutoCAD Binary DXF\r\n"s, D::Dxf},
        {"lightwave object", "FORM\0\0\0\x10LWO2"s, D::Lwo},
        {"aiff",
         "FORM\0\0\0\x10"
         "AIFF"s,
         D::Aiff},
        {"aifc",
         "FORM\0\0\0\x10"
         "AIFC"s,
         D::Aifc},
        {"other FORM", "FORM\0\0\0\x10ILBM"s, D::Unknown},
        {"fon", "      in"s, D::Fon},
        {"ciff", "II\x1A\0\0\0NOTAHEAP"s, D::Ciff},
        {"crw", "II\x1A\0\0\0HEAPCCDR"s, D::Crw},
        {"heap", "HEAPCCDR"s, D::Crw},
        {"raf", "FUJIFILMCCD-RAW "s, D::Raf},
        {"mrw", "\0MRM\0\0\0\x10"s, D::Mrw},
        {"orf", "IIRO\x08\0\0\0"s, D::Orf},
        {"rw2", "IIU\0\x08\0\0\0"s, D::Raw},
        {"x3f", "FOVb\x03\0\x02\0"s, D::X3f},
        {"avi", "RIFF\0\0\0\0AVI LIST"s, D::Avi},
        {"wav", "RIFF\0\0\0\0WAVEfmt "s, D::Wav},
        {"animated cursor", "RIFF\0\0\0\0ACONanih"s, D::Cur},
        {"riff midi", "RIFF\0\0\0\0RMIDdata"s, D::Midi},
        {"corel draw", "RIFF\0\0\0\0CDR9vrsn"s, D::Cdr},
        {"other riff", "RIFF\0\0\0\0XYZW"s, D::Riff},
        {"wma", "\x30\x26\xB2\x75\x8E\x66\xCF\x11"s, D::Wma},
        {"wmv", "\x30\x26\xB2\x75\0\0\0\0"s, D::Wmv},
        {"midi", "MThd\0\0\0\x06"s, D::Midi},
        {"voc", "Creative Voice File\x1A"s, D::Voc},
        {"truetype", "\0\x01\0\0\0\x0C\0\x80\0\x03\0\x40"s, D::Ttf},
        {"money", "\0\x01\0\0MSISAM Database"s, D::Mny},
        {"pdf", "%PDF-1.4\n"s, D::Pdf},
        {"pdf 2", "%PDF-2.0\n"s, D::Unknown},
        {"rtf", "{\\rtf1\\ansi"s, D::Rtf},
        {"xml", "<?xml version"s, D::Xml},
        {"html", "<html><body>"s, D::Html},
        {"doctype", "<!DOCTYPE html>"s, D::Html},
        {"lotus wk3", "\0\0\x1A\0\0\x10\x04\0"s, D::Wk3},
        {"lotus wk4", "\0\0\x1A\0\x02\x10\x04\0"s, D::Wk4},
        {"lotus fm3", "\0\0\x1A\0\x07\x80\x01\0"s, D::Fm3},
        {"lnk", "L\0\0\0\x01\x14\x02\0"s, D::Lnk},
        {"mail", "From: someone"s, D::Eml},
        {"mbox", "From - Mon"s, D::Eml},
        {"From without mail", "Fromage"s, D::Unknown},
        {"rar 4", "Rar!\x1A\x07\0"s, D::Rar},
        {"rar 5", "Rar!\x1A\x07\x01\0"s, D::Unknown},
        {"cab", "MSCF\0\0\0\0"s, D::Cab},
        {"dbf", "\x03\x63\x08\x0A"s, D::Dbf},
        {"pst", "!BDN"s, D::Pst},
        {"mdf", "\x01\x0F\0\0\0\0\0\0"s, D::Mdf},
        {"mdf 0x108", "\x01\x0F\0\0\x08\x01\0\0"s, D::Mdf},
        {"pkr", "\x99\x01\xA2\x04\x3C"s, D::Pkr},
        {"skr", "\x95\x01\xCF\x04\x36"s, D::Skr},
        {"swf", "FWS\x0A"s, D::Swf},
        {"compressed swf", "CWS\x1E"s, D::Swf},
        {"swf version 31", "FWS\x1F"s, D::Unknown},
        {"mp3", "ID3\x03\0"s, D::Mp3},
        {"bmp", "BM\x36\x04\0\0\0\0\0\0"s, D::Bmp},
        {"BM with reserved bytes", "BM\x36\x04\0\0\x01\0\0\0"s, D::Unknown},
        {"pbm", "P4\n1"s, D::Pbm},
        {"pgm", "P5\n6"s, D::Pgm},
        {"ascii pgm", "P2\n6"s, D::Pgm},
        {"ppm", "P6\n6"s, D::Ppm},
        {"ppm with a blank", "P6 640 480"s, D::Unknown},
        {"P1 is not tested", "P1\n6"s, D::Unknown},
        {"gzip without a name", "\x1F\x8B\x08\0\0\0\0\0\0\x03"s, D::Unknown},
        {"gzip with a name", "\x1F\x8B\x08\x08\0\0\0\0\0\x03"s, D::Gzip},
        {"gzip with unknown OS", "\x1F\x8B\x08\x08\0\0\0\0\0\xFF"s, D::Gzip},
        {"gzip with OS 14", "\x1F\x8B\x08\x08\0\0\0\0\0\x0E"s, D::Unknown},
        {"arj", "\x60\xEA\x20\0\x20\x0B\x01\x02\0\0\x02"s, D::Arj},
        {"lha", "\x20\x10-lh5-"s, D::Lha},
        {"lzs", "\x20\x10-lzs-"s, D::Lha},
        {"access", "\0\x01\0\0Standard Jet DB"s, D::Mdb},
        {"quicktime mdat", "\0\0\0\x08mdat"s, D::Qt},
        {"quicktime moov", "\0\0\0\x08moov"s, D::Mov},
        {"nothing", "hello, world"s, D::Unknown},
        {"empty", ""s, D::Unknown},
    };
    // Every row is checked even when an earlier one fails, because EXPECT_EQ does not stop the
    // loop.
    for (const Case& c : cases)
        EXPECT_EQ(Detect(Bytes(c.bytes)), c.expected) << c.what;
}

TEST(DetectFileType, LooksFurtherInForArchivesAndPictures)
{
    // The literal is split because "\x0000" would be read as a single hex escape that swallows the
    // digits after it.
    EXPECT_EQ(Detect(At(257, "ustar\x00"
                             "00")),
              D::Tar);
    EXPECT_EQ(Detect(At(522, "\x00\x11\x02\xFF"s)), D::Pict);

    // A tar archive is a tar archive whatever lies at 522.
    std::vector<uint8_t> tar = At(257, "ustar", 1024);
    const std::string pict = "\x00\x11\x02\xFF"s;
    // The PICT bytes are copied over a 1024-byte tar buffer, so both signatures are present and
    // the result shows which one is preferred.
    std::copy(pict.begin(), pict.end(), tar.begin() + 522);
    EXPECT_EQ(Detect(tar), D::Tar);
}

TEST(DetectFileType, ExecutableNeedsItsNewHeaderInsideTheData)
{
    // The buffer is 0x90 bytes. Byte 60 begins a little-endian offset to the new header, and 0x80
    // points inside the buffer, where "PE" and two zero bytes are written.
    std::vector<uint8_t> exe = At(0, "MZ", 0x90);
    exe[60] = 0x80;
    std::copy_n("PE\0\0", 4, exe.begin() + 0x80);
    EXPECT_EQ(Detect(exe), D::Exe);

    // Offset past the data.
    std::vector<uint8_t> dos = At(0, "MZ", 0x90);
    // Bytes 00 10 make the offset 0x1000, which is 4096 and lies well past the 0x90 bytes of data.
    dos[60] = 0x00, dos[61] = 0x10;
    EXPECT_EQ(Detect(dos), D::Unknown);

    // A negative offset must not reach back into the data.
    std::vector<uint8_t> negative = At(0, "MZ", 0x90);
    // FC FF FF FF is 0xFFFFFFFC. Read as a signed 32-bit value that is -4, which would point back
    // before the header if it were added unchecked.
    negative[60] = 0xFC, negative[61] = 0xFF, negative[62] = 0xFF, negative[63] = 0xFF;
    EXPECT_EQ(Detect(negative), D::Unknown);
}

TEST(DetectFileType, KindsOfTheProjectSamples)
{
    // The unnamed gzip sample is expected to be Unknown, matching the table row for a gzip header
    // without a name.
    const std::pair<const char*, DetectedType> samples[] = {
        {"picture.jpg", D::Jpeg}, {"picture.png", D::Png},    {"picture.gif", D::Gif},
        {"picture.bmp", D::Bmp},  {"icon.ico", D::Ico},       {"picture-rle.psd", D::Psd},
        {"picture.ppm", D::Ppm},  {"note-named.gz", D::Gzip}, {"note-unnamed.gz", D::Unknown},
        {"note.tar", D::Tar},     {"note.cab", D::Cab},
    };
    for (const auto& [name, expected] : samples)
        EXPECT_EQ(DetectSample(name), expected) << name;
}

TEST(DetectFileType, ZipMembersTellOfficePackagesApart)
{
    const std::pair<const char*, DetectedType> samples[] = {
        {"note.zip", D::Zip},     {"document.docx", D::Docx},       {"workbook.xlsx", D::Xlsx},
        {"slides.pptx", D::Pptx}, {"no-content-types.zip", D::Zip},
    };
    for (const auto& [name, expected] : samples)
        EXPECT_EQ(DetectSample(name), expected) << name;

    // A local header signature with nothing listable behind it is still a ZIP.
    EXPECT_EQ(Detect(Bytes("PK\x03\x04"s)), D::Zip);
}

TEST(DetectFileType, CameraMakeNamesTiffBasedRawFiles)
{
    // Both files are TIFFs, and the camera make stored in them decides between Cr2, Nef and plain
    // Tiff.
    EXPECT_EQ(DetectSample("canon-le.tif"), D::Cr2);
    // Big-endian files must name exactly "Canon".
    EXPECT_EQ(DetectSample("canon-be.tif"), D::Tiff);
    EXPECT_EQ(DetectSample("nikon-be.tif"), D::Nef);
    EXPECT_EQ(DetectSample("plain.tif"), D::Tiff);
}

TEST(DetectFileType, LeavesTheReaderInTheOrderOfTheLastProbe)
{
    CMemoryReader zip(ReadFileBytes(FormatSample("note.zip")));
    // The reader is switched to big-endian first, so a little-endian result afterwards shows that
    // detection itself changed the order.
    zip.Reader().SetLittleEndian(false);
    EXPECT_EQ(DetectFileType(zip.Reader()), D::Zip);
    EXPECT_TRUE(zip.Reader().IsLittleEndian());

    CMemoryReader tiff(ReadFileBytes(FormatSample("nikon-be.tif")));
    EXPECT_EQ(DetectFileType(tiff.Reader()), D::Nef);
    // The big-endian TIFF probe is the last one to set the order, so the reader stays big-endian.
    EXPECT_FALSE(tiff.Reader().IsLittleEndian());

    // Detection does not depend on the order a previous reader left.
    CMemoryReader png(ReadFileBytes(FormatSample("picture.png")));
    png.Reader().SetLittleEndian(false);
    // PNG must still be found after the order was set to big-endian by hand.
    EXPECT_EQ(DetectFileType(png.Reader()), D::Png);
}

TEST(DetectFileType, TypeTableTurnsTheKindIntoARow)
{
    CMemoryReader jpeg(ReadFileBytes(FormatSample("picture.jpg")));
    const FileType* type = nullptr;
    std::wstring extension;
    // DetectType fills both output parameters: the row found for the detected kind and its
    // extension.
    theFileTypes.DetectType(jpeg.Reader(), &type, &extension);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Description, L"JPEG");
    EXPECT_EQ(extension, L"jpg");

    CMemoryReader unknown(Bytes("plain words"));
    // The same type and extension variables are reused from the JPEG call. Finding nullptr and an
    // empty string afterwards proves that an unknown kind resets both rather than leaving the JPEG
    // results in place.
    theFileTypes.DetectType(unknown.Reader(), &type, &extension);
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(extension, L"");
}

} // namespace

namespace {

// Serves bytes below `good` from the data and fails like a vanished device beyond.
class CFailingBeyond : public CWindowSource
{
public:
    CFailingBeyond(std::vector<uint8_t> data, uint64_t good) : m_data(std::move(data)), m_good(good) {}
    uint32_t ReadAt(uint64_t position, uint8_t* destination, uint32_t count) override
    {
        // Any read that would end past m_good throws. With m_good set to 1024, reads of the
        // 1024-byte header succeed; with 0, the first read throws.
        if (position + count > m_good)
            throw std::runtime_error("device gone");
        std::copy_n(m_data.begin() + position, count, destination);
        return count;
    }

private:
    std::vector<uint8_t> m_data;
    uint64_t m_good;
};

TEST(DetectFileType, FaultInsideACompoundFileOnlyMeansItIsNotOne)
{
    // A compound-file header is built by hand. Everything is zero except the signature, the sector
    // sizes and the FAT location.
    std::vector<uint8_t> header(1024, 0);
    const std::string start = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s;
    std::copy(start.begin(), start.end(), header.begin());
    header[30] = 9;    // 512-byte sectors
    header[32] = 6;    // 64-byte mini sectors
    header[57] = 0x10; // cutoff 4096
    // Every FAT sector slot is filled with 0xFF first, so only the first slot, set on the next
    // line, names a sector.
    std::fill(header.begin() + 76, header.begin() + 512, 0xFF);
    // With 512-byte sectors, sector 1 starts at byte 1024, exactly where CFailingBeyond begins to
    // throw.
    header[76] = 1, header[77] = header[78] = header[79] = 0; // the FAT in sector 1, which cannot be read
    // The reader pulls data through this 512-byte window from the source. The window must outlive
    // both readers, which hold its pointer.
    std::vector<uint8_t> window(512);
    CDataReader reader;
    reader.AttachWindowSource(std::make_unique<CFailingBeyond>(header, 1024), window.data(), window.size());
    // The view is declared much larger than the 1024 bytes actually held, so reads beyond them go
    // to the source and fail there.
    reader.SetView(0, 100000, 100000);
    // The fault comes up inside the compound-file probe, and there it only means "not a compound
    // file", so detection ends with Unknown.
    EXPECT_EQ(DetectFileType(reader), D::Unknown);

    // Elsewhere the fault reaches the caller, which logs it.
    CDataReader failing;
    // With m_good set to 0, the very first read fails before any probe that absorbs faults, so the
    // exception reaches the caller.
    failing.AttachWindowSource(std::make_unique<CFailingBeyond>(header, 0), window.data(), window.size());
    failing.SetView(0, 100000, 100000);
    EXPECT_THROW(DetectFileType(failing), std::runtime_error);
}

} // namespace
