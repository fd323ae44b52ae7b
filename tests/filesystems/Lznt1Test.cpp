#include "filesystems/Lznt1.h"

#include "support/Files.h"
#include "support/Md5.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<uint8_t> Decompress(const std::vector<uint8_t>& source, size_t unitSize)
{
    std::vector<uint8_t> out(unitSize, 0xAB);
    out.resize(DecompressLZNT1(out.data(), unitSize, source.data(), source.size()));
    return out;
}

TEST(Lznt1, KnownSampleDecompressesToItsKnownBytes)
{
    ONDREVO_REQUIRE_TESTDATA();
    auto source = ondrevo::test::FileData(ondrevo::test::TestDataDir() / "ntfs/lznt1/lznt1.1");
    ASSERT_EQ(source.size(), 4135u);
    auto out = Decompress(source, 65536);
    EXPECT_EQ(out.size(), 7640u);
    EXPECT_EQ(ondrevo::test::Md5Hex(out.data(), out.size()), "58c39b26c0549f8e1bb4122173f474cd");
}

TEST(Lznt1, StoredChunkGivesExactly4096Bytes)
{
    std::vector<uint8_t> source = {0xFF, 0x3F}; // 4096 bytes of data, not compressed
    for (int i = 0; i < 4096; ++i)
        source.push_back(static_cast<uint8_t>(i * 7));
    source.push_back(0);
    source.push_back(0);
    auto out = Decompress(source, 65536);
    ASSERT_EQ(out.size(), 4096u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), source.begin() + 2));
}

// A compressed chunk of literals followed by one back-reference; sizes chosen around the points
// where the length/displacement split of the token changes.
std::vector<uint8_t> ChunkWithCopy(size_t literals, uint16_t token)
{
    std::vector<uint8_t> body;
    size_t flagAt = 0;
    for (size_t i = 0; i <= literals; ++i) {
        if (i % 8 == 0) {
            flagAt = body.size();
            body.push_back(0);
        }
        if (i < literals) {
            body.push_back(static_cast<uint8_t>('a' + i % 26));
        } else {
            body[flagAt] |= static_cast<uint8_t>(1 << (i % 8));
            body.push_back(static_cast<uint8_t>(token));
            body.push_back(static_cast<uint8_t>(token >> 8));
        }
    }
    uint16_t header = static_cast<uint16_t>(0xB000 | (body.size() - 1));
    std::vector<uint8_t> chunk = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8)};
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

TEST(Lznt1, BackReferencesFollowThePositionDependentSplit)
{
    struct Case
    {
        size_t literals;
        uint16_t token;
        size_t displacement;
        size_t length;
    };
    const Case cases[] = {
        {16, static_cast<uint16_t>((15 << 12) | 2), 16, 5},      // 4 displacement bits up to 16
        {17, static_cast<uint16_t>((16 << 11) | 1), 17, 4},      // 5 bits from 17
        {33, static_cast<uint16_t>((32 << 10) | 0), 33, 3},      // 6 bits from 33
        {2049, static_cast<uint16_t>((2048 << 4) | 3), 2049, 6}, // 12 bits above 2048
    };
    for (const Case& c : cases) {
        auto out = Decompress(ChunkWithCopy(c.literals, c.token), 8192);
        ASSERT_EQ(out.size(), c.literals + c.length) << c.literals;
        for (size_t i = 0; i < c.length; ++i)
            EXPECT_EQ(out[c.literals + i], out[c.literals + i - c.displacement]) << c.literals << " " << i;
    }
}

TEST(Lznt1, MalformedTokensEndTheUnitWithZeros)
{
    // Back-reference at chunk position 0, and one reaching before the chunk start.
    for (auto chunk : {ChunkWithCopy(0, 0x0000), ChunkWithCopy(4, static_cast<uint16_t>(7 << 12))}) {
        chunk.insert(chunk.end(), {0x02, 0xB0, 0x00, 'x', 'y'}); // a following chunk must not be read
        std::vector<uint8_t> out(64, 0xAB);
        size_t produced = DecompressLZNT1(out.data(), out.size(), chunk.data(), chunk.size());
        EXPECT_LE(produced, 4u);
        for (size_t i = produced; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0) << i;
    }
}

TEST(Lznt1, OutputStopsAtTheUnitSizeAndSourceEnd)
{
    // A long self-copy would run far past a 10-byte unit.
    auto chunk = ChunkWithCopy(1, static_cast<uint16_t>(0x0FFF));
    auto out = Decompress(chunk, 10);
    EXPECT_EQ(out.size(), 10u);
    // A chunk whose data would run past the source is not decoded (the sample's trailing bytes).
    std::vector<uint8_t> cut = {0x03, 0xB0, 0x00, 'a', 'b', 'c', 0xFF, 0x3F, 'x'};
    EXPECT_EQ(Decompress(cut, 8192).size(), 3u);
}

} // namespace
