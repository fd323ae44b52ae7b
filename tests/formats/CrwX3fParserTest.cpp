#include "formats/images/CrwParser.h"
#include "formats/images/X3fParser.h"

#include "FormatFixtures.h"
#include "RawBuilders.h"
#include "filesystems/DataReader.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace ondrevo::test;

namespace {

// A Canon CRW: heap from 26 holding a JPEG, ImageInfo with a rotation and a sub-heap whose
// directory also names the sub-heap itself.
std::vector<uint8_t> CanonCrw(uint32_t rotation)
{
    ByteWriter w(true);
    w.Text("II").U32(26).Text("HEAPCCDR").PadTo(26);
    w.Raw(FakeJpeg(40));                 // heap 0
    w.Zeros(12).U32(rotation).Zeros(12); // heap 40: ImageInfo
    w.Text("subentry..").U16(2);         // heap 68: sub-heap data, its directory
    w.U16(0x0805).U32(10).U32(0).U16(0x300A).U32(36).U32(0).U32(10);
    const uint32_t root = static_cast<uint32_t>(w.Size() - 26); // root directory
    w.U16(3).U16(0x2007).U32(40).U32(0).U16(0x1810).U32(28).U32(40).U16(0x300A).U32(36).U32(68);
    w.U32(root);
    return w.Bytes();
}

struct Crw
{
    std::vector<uint8_t> bytes;
    CDataReader reader;
    CCrwParser parser;
    uint32_t offset = 0, length = 0, orientation = 0;

    explicit Crw(std::vector<uint8_t> data) : bytes(std::move(data))
    {
        reader.OpenMemory(bytes.data(), bytes.size());
        parser.Parse(reader);
        parser.GetPreview(offset, length, orientation);
    }
};

// A Sigma X3F: the IMA2 section at 240 (a "SECi" header of format 18, then a JPEG) and the
// directory at directoryAt, followed by the pointer to it.
std::vector<uint8_t> SigmaX3f(uint32_t version, size_t directoryAt, uint32_t count = 1)
{
    ByteWriter w(true);
    w.Text("FOVb").U32(version).PadTo(240);
    w.Text("SECi").U32(0x20000).U32(2).U32(18).Zeros(12).Raw(FakeJpeg(50)).PadTo(directoryAt);
    w.Text("SECd").U32(0x20000).U32(count).U32(240).U32(78).Text("IMA2");
    w.U32(static_cast<uint32_t>(directoryAt));
    return w.Bytes();
}

struct X3f
{
    std::vector<uint8_t> bytes;
    CDataReader reader;
    CX3fParser parser;
    uint32_t offset = 0, length = 0;

    explicit X3f(std::vector<uint8_t> data) : bytes(std::move(data))
    {
        reader.OpenMemory(bytes.data(), bytes.size());
        parser.Parse(reader);
        parser.GetPreview(offset, length);
    }
};

} // namespace

TEST(CrwParser, FindsThePreviewAndRotationThroughSubHeaps)
{
    const std::vector<std::pair<uint32_t, uint32_t>> rotations = {
        {0, 1}, {90, 6}, {180, 3}, {270, 8}, {45, 45}};
    for (const auto& [rotation, orientation] : rotations) {
        Crw crw(CanonCrw(rotation));
        EXPECT_EQ(crw.offset, 26u);
        EXPECT_EQ(crw.length, 40u);
        EXPECT_EQ(crw.orientation, orientation) << rotation;
    }
    Crw crw(CanonCrw(180));
    // The root's three entries, then the sub-heap's two; the sub-heap naming itself is walked once.
    ASSERT_EQ(crw.parser.GetEntries().size(), 5u);
    const CiffEntry* inner = crw.parser.FindEntry(0x0805);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Base, 26u + 68u);
    EXPECT_EQ(inner->Size, 10u);
    EXPECT_EQ(crw.parser.FindEntry(0x1234), nullptr);

    // Cuts never read outside the data, and a directory of more than 20 entries counts as empty.
    const std::vector<uint8_t> whole = CanonCrw(90);
    for (size_t cut = 0; cut < whole.size(); ++cut)
        Crw part(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    std::vector<uint8_t> crowded = whole;
    const size_t root = whole.size() - 4 - 32;
    crowded[root] = 21;
    EXPECT_EQ(Crw(crowded).parser.GetEntries().size(), 0u);

    if (!TestDataDir().empty()) {
        Crw real(ReadFileBytes(TestDataDir() / "formats" / "raw" / "CanonRaw.crw"));
        EXPECT_EQ(real.offset, 48u); // where exiftool places the JpgFromRaw block
        EXPECT_EQ(real.length, 29u);
        EXPECT_EQ(real.orientation, 1u);
    }
}

TEST(X3fParser, FindsTheJpegSectionAndTheDirectoryEnd)
{
    X3f x3f(SigmaX3f(0x20003, 320));
    EXPECT_EQ(x3f.parser.GetDirectoryOffset(), 320u);
    EXPECT_EQ(x3f.offset, 268u);
    EXPECT_EQ(x3f.length, 50u);
    EXPECT_EQ(x3f.parser.GetDirectoryEnd(), x3f.bytes.size());
    CDataReader reader;
    reader.OpenMemory(x3f.bytes.data(), x3f.bytes.size());
    EXPECT_EQ(GetX3fFileSize(reader), x3f.bytes.size());

    // Up to version 2.0 the search starts at 40; later versions start at 232.
    std::vector<uint8_t> early = SigmaX3f(0x20000, 320);
    std::copy(early.begin() + 320, early.end() - 4, early.begin() + 100);
    std::fill(early.begin() + 320, early.end(), 0);
    EXPECT_EQ(X3f(early).parser.GetDirectoryEnd(), 100u + 16 + 12);
    early[4] = 0x03;
    EXPECT_EQ(X3f(early).parser.GetDirectoryEnd(), 0u);

    // A section that reaches past the data ends the preview walk.
    std::vector<uint8_t> cut = SigmaX3f(0x20003, 320);
    cut.resize(336);
    EXPECT_EQ(X3f(cut).length, 0u);

    // A huge entry count keeps only what the data holds, and the end does not fit 32 bits.
    X3f huge(SigmaX3f(0x20003, 320, 0xFFFFFFFF));
    EXPECT_EQ(huge.parser.GetEntries().size(), 1u);
    EXPECT_EQ(huge.parser.GetDirectoryEnd(), 0u);
    EXPECT_EQ(X3f({'F', 'O', 'V', 'x', 0, 0, 3, 0}).parser.GetDirectoryEnd(), 0u);
}

TEST(X3fParser, RealSigmaFiles)
{
    ONDREVO_REQUIRE_TESTDATA();
    X3f dp2(ReadFileBytes(TestDataDir() / "formats" / "raw" / "SigmaDP2.x3f"));
    EXPECT_EQ(dp2.parser.GetVersion(), 0x20003u);
    EXPECT_EQ(dp2.offset, 292u);
    EXPECT_EQ(dp2.length, 2676u);
    EXPECT_EQ(dp2.parser.GetDirectoryEnd(), 4364u);
    X3f old(ReadFileBytes(TestDataDir() / "formats" / "raw" / "Sigma.x3f"));
    EXPECT_EQ(old.length, 0u);
    EXPECT_EQ(old.parser.GetDirectoryEnd(), 1464u);
}
