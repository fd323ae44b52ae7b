// Content detection and size from content over real files written by other programs.
#include "FormatSamples.h"
#include "formats/FileTypes.h"
#include "formats/detect/DetectFileSize.h"
#include "formats/detect/DetectFileType.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace ondrevo::test;
using D = DetectedType;
namespace fs = std::filesystem;

fs::path Formats()
{
    return TestDataDir() / "formats";
}

struct Measured
{
    DetectedType kind;
    uint32_t size; // by the detected kind's rule; 0 when there is none
};

// Detects and sizes the file followed by other data, as a raw scan finds it.
Measured Measure(const fs::path& path)
{
    std::vector<uint8_t> data = ReadFileBytes(path);
    data.insert(data.end(), 4096, 0);
    CMemoryReader memory(std::move(data));
    const DetectedType kind = DetectFileType(memory.Reader());
    const FileType* type = theFileTypes.TypeOf(kind);
    return {kind, type ? DetectFileSize(*type, memory.Reader()) : 0};
}

uint32_t FileLength(const fs::path& path)
{
    return static_cast<uint32_t>(fs::file_size(path));
}

std::string Text(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RealSamples, RarArchivesOfVersionsBefore5)
{
    ONDREVO_REQUIRE_TESTDATA();
    int archives = 0;
    for (const auto& entry : fs::directory_iterator(Formats() / "rar")) {
        if (entry.path().extension() != ".rar")
            continue;
        ++archives;
        const std::string name = entry.path().filename().string();
        // The dump beside each archive marks version-5 headers "R5_"; later volumes are not dumped.
        const bool rar5 = Text(entry.path().string() + ".exp").find("R5_") != std::string::npos ||
                          name.starts_with("rar5-vols");
        const Measured measured = Measure(entry.path());
        if (rar5) {
            EXPECT_EQ(measured.kind, D::Unknown) << name;
            continue;
        }
        EXPECT_EQ(measured.kind, D::Rar) << name;
        // Encrypted headers end the walk at the first of them.
        const uint32_t expected = name == "rar3-comment-hpsw.rar" ? 20 : FileLength(entry.path());
        EXPECT_EQ(measured.size, expected) << name;
    }
    EXPECT_GT(archives, 40);
}

TEST(RealSamples, Cabinets)
{
    ONDREVO_REQUIRE_TESTDATA();
    for (const char* name :
         {"normal_2files_1folder.cab", "normal_2files_2folders.cab", "normal_255c_filename.cab",
          "mszip_lzx_qtm.cab", "reserve_HFD.cab", "multi_basic_pt3.cab", "cabextract/simple.cab"}) {
        const fs::path path = Formats() / "cab" / name;
        const Measured measured = Measure(path);
        EXPECT_EQ(measured.kind, D::Cab) << name;
        EXPECT_EQ(measured.size, FileLength(path)) << name;
    }
    EXPECT_EQ(Measure(Formats() / "cab/bad_signature.cab").kind, D::Unknown);
    // A truncated cabinet still states its whole size.
    EXPECT_EQ(Measure(Formats() / "cab/partial_nodata.cab").size, 253u);
}

TEST(RealSamples, PhotoshopImages)
{
    ONDREVO_REQUIRE_TESTDATA();
    // Sizes from 8-bit raw samples and run-length data; the rule counts one byte per sample.
    for (const char* name :
         {"0layers.psd", "1layer.psd", "4x4_8bit_duotone.psd", "4x4_8bit_grayscale.psd",
          "4x4_8bit_index_color.psd", "4x4_8bit_lab.psd", "4x4_8bit_rgb.psd", "4x4_8bit_rgba.psd"}) {
        const fs::path path = Formats() / "psd" / name;
        const Measured measured = Measure(path);
        EXPECT_EQ(measured.kind, D::Psd) << name;
        EXPECT_EQ(measured.size, FileLength(path)) << name;
    }
    EXPECT_EQ(Measure(Formats() / "psd/4x4_16bit_rgb.psd").kind, D::Psd);
}

TEST(RealSamples, OfficeDocuments)
{
    ONDREVO_REQUIRE_TESTDATA();
    const std::pair<const char*, DetectedType> documents[] = {
        {"xls/any_sheets.xls", D::Xls},
        {"xls/date.xls", D::Xls},
        {"xls/issues.xls", D::Xls},
        {"xls/merged_range.xls", D::Xls},
        {"xls/sst_continue.xls", D::Xls},
        {"xls/any_sheets.xlsx", D::Xlsx},
        {"xls/issues.xlsx", D::Xlsx},
        {"xls/merge_cells.xlsx", D::Xlsx},
        {"doc/doc/raw_text.doc", D::Doc},
        {"doc/docx/raw_text.docx", D::Docx},
        {"doc/docx/paragraphs_and_tables.docx", D::Docx},
        {"raw/OOXML.docx", D::Docx},
        // LibreOffice's: its members' sizes follow their data in signed descriptors.
        {"xls/date.xlsx", D::Xlsx},
    };
    for (const auto& [name, kind] : documents) {
        const fs::path path = Formats() / name;
        const Measured measured = Measure(path);
        EXPECT_EQ(measured.kind, kind) << name;
        EXPECT_EQ(measured.size, FileLength(path)) << name;
    }

    // Workbook streams named "Book" (BIFF5) and "BOOK" are not Excel workbooks to detection.
    EXPECT_EQ(Measure(Formats() / "xls/biff5_write.xls").kind, D::Unknown);
    EXPECT_EQ(Measure(Formats() / "xls/capitalized_wbook_stream.xls").kind, D::Unknown);
    EXPECT_EQ(Measure(Formats() / "xls/too_small.xls").kind, D::Unknown);
    // Its root entry's name was stripped, so the compound file does not parse.
    EXPECT_EQ(Measure(Formats() / "raw/FlashPix.ppt").kind, D::Unknown);
}

TEST(RealSamples, CameraRawFilesAndPictures)
{
    ONDREVO_REQUIRE_TESTDATA();
    const std::pair<const char*, DetectedType> files[] = {
        {"CanonRaw.cr2", D::Cr2},  {"Nikon.nef", D::Nef},     {"DNG.dng", D::Cr2},
        {"ExifTool.tif", D::Cr2},  {"FujiFilm.raf", D::Raf},  {"Minolta.mrw", D::Mrw},
        {"CanonRaw.crw", D::Crw},  {"Sigma.x3f", D::X3f},     {"SigmaDP2.x3f", D::X3f},
        {"Panasonic.rw2", D::Raw}, {"Photoshop.psd", D::Psd}, {"ExifTool.jpg", D::Jpeg},
    };
    for (const auto& [name, kind] : files)
        EXPECT_EQ(Measure(Formats() / "raw" / name).kind, kind) << name;

    // The JPEG ends at its end-of-image marker, before the trailer its writer appended.
    EXPECT_EQ(Measure(Formats() / "raw/ExifTool.jpg").size, 22193u);
    // The run-length image data ends 75 bytes before the file does.
    EXPECT_EQ(Measure(Formats() / "raw/Photoshop.psd").size, 17294u);
    // X3F files end with their directory.
    EXPECT_EQ(Measure(Formats() / "raw/SigmaDP2.x3f").size, 4364u);
    EXPECT_EQ(Measure(Formats() / "raw/Sigma.x3f").size, 1464u);
    // A CRW heap runs to the end of the data, so its size is never determined.
    const fs::path crw = Formats() / "raw/CanonRaw.crw";
    EXPECT_EQ(Measure(crw).size, FileLength(crw) + 4096);
}

} // namespace
