// Compound file headers as a raw pass meets them: typed and sized at every sector that starts one.
// Sector numbers are relative to each header, so headers in many sectors can all name one FAT or one
// directory; each must not read them again. Real files keep their types and sizes.
#include "FormatFixtures.h"
#include "FormatSamples.h"
#include "formats/FileTypes.h"
#include "formats/detect/DetectFileSize.h"
#include "formats/detect/DetectFileType.h"
#include "formats/office/CompoundFile.h"
#include "formats/office/CompoundFileClaims.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace ondrevo::test;

namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kView = 0x4000000; // the raw pass's detection view
constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;

void Put32(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A directory entry of the given name and kind (5 root, 2 stream).
void PutEntry(std::vector<uint8_t>& data, size_t at, const std::u16string& name, uint8_t kind, uint32_t child)
{
    for (size_t i = 0; i < name.size(); ++i) {
        data[at + 2 * i] = static_cast<uint8_t>(name[i]);
        data[at + 2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
    }
    data[at + 64] = static_cast<uint8_t>(2 * name.size() + 2);
    data[at + 66] = kind;
    data[at + 67] = 1;
    Put32(data, at + 68, kFree);
    Put32(data, at + 72, kFree);
    Put32(data, at + 76, child);
    Put32(data, at + 116, kEnd);
    Put32(data, at + 120, kind == 2 ? 100 : 0);
}

// Headers (512-byte sectors) in every stride-th of the sectors covered by fatSectors FAT sectors
// before the root directory sector; the FAT follows the root. Each names the one root and the one
// FAT by numbers relative to itself. The FAT's entry for each sector ends its chain, or (chained)
// names the next sector, so that each header's directory runs on through every sector it covers.
struct SharedStructures
{
    std::vector<uint8_t> Data;
    std::vector<uint64_t> Headers;

    SharedStructures(uint32_t fatSectors, uint32_t stride, bool chained)
    {
        const uint32_t covered = fatSectors * kSector / 4;
        const uint32_t root = covered, fat = root + 1;
        Data.assign(static_cast<size_t>(2 * covered + fatSectors + 8) * kSector, 0);
        for (uint32_t k = 0; k < root; k += stride) {
            const size_t at = static_cast<size_t>(k) * kSector;
            const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
            std::memcpy(Data.data() + at, signature, sizeof signature);
            const uint8_t fields[] = {0x3E, 0, 3, 0, 0xFE, 0xFF, 9, 0, 6, 0};
            std::memcpy(Data.data() + at + 24, fields, sizeof fields);
            Put32(Data, at + 44, fatSectors);
            Put32(Data, at + 48, root - k - 1);
            Put32(Data, at + 56, 4096);
            Put32(Data, at + 60, kEnd);
            Put32(Data, at + 68, kEnd);
            for (uint32_t i = 0; i < 109; ++i)
                Put32(Data, at + 76 + 4 * i, i < fatSectors ? fat + i - k - 1 : kFree);
            Headers.push_back(at);
        }
        PutEntry(Data, static_cast<size_t>(root) * kSector, u"Root Entry", 5, 1);
        PutEntry(Data, static_cast<size_t>(root) * kSector + 128, u"WordDocument", 2, kFree);
        for (uint32_t s = 0; s < covered; ++s)
            Put32(Data, static_cast<size_t>(fat) * kSector + 4 * s, chained ? s + 1 : kEnd);
    }
};

} // namespace

TEST(CompoundWalks, HeadersNamingOneFatOrDirectoryReadItAboutOnce)
{
    struct Shape
    {
        const char* name;
        uint32_t fatSectors;
        uint32_t stride;
        bool chained;
    };
    const Shape shapes[] = {
        {"one far FAT of 64 sectors, a header in every 8th sector", 64, 8, false},
        {"a directory chain through every sector after the root", 8, 8, true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const SharedStructures volume(shape.fatSectors, shape.stride, shape.chained);
        const std::vector<uint8_t>& data = volume.Data;
        CountingReader counted(data, 4096);
        CCompoundFileClaims typing, sizing;
        const FileType& doc = *theFileTypes.TypeOf(DetectedType::Doc);
        const uint64_t covered = shape.fatSectors * kSector / 4,
                       fatEnd = (covered + 1 + shape.fatSectors) * kSector;
        uint32_t firstSize = 0;
        for (const uint64_t at : volume.Headers) {
            // Each header on its own is a Word document that ends past the FAT (checked for a few).
            const bool first = at == volume.Headers.front();
            if (first || at == volume.Headers.back() || at == volume.Headers[volume.Headers.size() / 2]) {
                CMemoryReader alone(data);
                alone.Reader().SetView(at, kView, data.size());
                ASSERT_EQ(DetectFileType(alone.Reader()), DetectedType::Doc) << at;
                alone.Reader().SetView(at, kView, data.size());
                const uint32_t size = DetectFileSize(doc, alone.Reader());
                ASSERT_EQ(at + size, shape.chained ? std::max(fatEnd, at + (covered + 1) * kSector) : fatEnd)
                    << at;
                if (first)
                    firstSize = size;
            }
            // In a pass, the first one parsed is, the others meet its sectors.
            counted.Reader.SetView(at, kView, data.size());
            EXPECT_EQ(DetectFileType(counted.Reader, nullptr, &typing),
                      first ? DetectedType::Doc : DetectedType::Unknown)
                << at;
            counted.Reader.SetView(at, kView, data.size());
            EXPECT_EQ(DetectFileSize(doc, counted.Reader, nullptr, nullptr, &sizing), first ? firstSize : 0u)
                << at;
        }
        // A header reads a few 4 KiB windows about itself and one of the shared sectors; the first
        // reads the FAT and the directory.
        EXPECT_LT(counted.BytesRead, 2 * data.size() + volume.Headers.size() * 16384);
    }
}

// Real compound files side by side, each typed and sized as on its own; a file parsed again by the
// same pass (sized after it was typed, or resumed) keeps its sectors.
TEST(CompoundWalks, RealFilesSideBySideKeepTheirTypesAndSizes)
{
    std::vector<std::filesystem::path> files = {FormatFixtureDir() / "cfb" / "v3.cfb",
                                                FormatFixtureDir() / "cfb" / "v4.cfb",
                                                FormatFixtureDir() / "documents" / "decreasing.doc",
                                                FormatFixtureDir() / "documents" / "book-stream.xls"};
    if (!TestDataDir().empty())
        for (const char* folder : {"doc", "xls"})
            for (const auto& entry :
                 std::filesystem::recursive_directory_iterator(TestDataDir() / "formats" / folder))
                if (entry.is_regular_file() && entry.path().extension() != ".xlsx")
                    files.push_back(entry.path());
    std::vector<uint8_t> data;
    std::vector<uint64_t> starts;
    for (const auto& path : files) {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        starts.push_back(data.size());
        data.insert(data.end(), bytes.begin(), bytes.end());
        data.resize((data.size() / kSector + 2) * kSector, 0x5A); // a sector or more of other bytes
    }
    CMemoryReader memory(data);
    CCompoundFileClaims typing, sizing;
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].filename().string());
            CDataReader& reader = memory.Reader();
            reader.SetView(starts[i], kView, data.size());
            const DetectedType alone = DetectFileType(reader);
            reader.SetView(starts[i], kView, data.size());
            EXPECT_EQ(DetectFileType(reader, nullptr, &typing), alone);
            const FileType* type =
                theFileTypes.TypeOf(alone == DetectedType::Unknown ? DetectedType::Doc : alone);
            reader.SetView(starts[i], kView, data.size());
            const uint32_t size = DetectFileSize(*type, reader);
            reader.SetView(starts[i], kView, data.size());
            EXPECT_EQ(DetectFileSize(*type, reader, nullptr, nullptr, &sizing), size);
            if (files[i].extension() == ".cfb") {
                EXPECT_EQ(size, ReadFileBytes(files[i]).size());
            }
        }
}
