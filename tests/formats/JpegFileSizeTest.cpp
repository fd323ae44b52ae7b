#include "formats/detect/JpegFileSize.h"

#include "FormatSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using namespace ondrevo::test;

uint32_t JpegSize(std::vector<uint8_t> data)
{
    CMemoryReader memory(std::move(data));
    return GetJpegFileSize(memory.Reader());
}

std::vector<uint8_t> Sample(const char* name)
{
    return ReadFileBytes(FormatSample(name));
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(JpegFileSize, EndsAtTheEndOfImageMarker)
{
    const std::vector<uint8_t> jpeg = Sample("picture.jpg");
    EXPECT_EQ(JpegSize(jpeg), jpeg.size());
    // Whatever follows beyond the look-ahead does not count.
    EXPECT_EQ(JpegSize(Joined(jpeg, std::vector<uint8_t>(4096, 0x5A))), jpeg.size());
}

TEST(JpegFileSize, IncludesAnImageThatFollowsWithin512Bytes)
{
    const std::vector<uint8_t> both = Sample("picture-and-thumbnail.jpg");
    EXPECT_EQ(JpegSize(Joined(both, std::vector<uint8_t>(1000, 0x5A))), both.size());

    // 600 bytes of padding put the second image out of reach.
    const std::vector<uint8_t> first = Sample("picture.jpg");
    const std::vector<uint8_t> padded = Joined(first, std::vector<uint8_t>(600, 0x5A));
    EXPECT_EQ(JpegSize(Joined(padded, Sample("picture.jpg"))), first.size());
}

TEST(JpegFileSize, NotDeterminedWithoutAnEnd)
{
    std::vector<uint8_t> cut = Sample("picture.jpg");
    cut.erase(cut.end() - 2, cut.end());
    EXPECT_EQ(JpegSize(cut), cut.size());
    EXPECT_EQ(JpegSize(Bytes("not a jpeg")), 10u);
}

TEST(JpegFileSize, KnownTrailersAfterTheEnd)
{
    const std::vector<uint8_t> jpeg = Sample("picture.jpg");
    // Padding of FF D9 00 00 groups, then four FF bytes: a trailer of 160 bytes.
    std::vector<uint8_t> padded = Joined(jpeg, Bytes("\xFF\xD9\0\0\xFF\xD9\0\0\xFF\xFF\xFF\xFF"s));
    padded.resize(padded.size() + 1000, 0);
    EXPECT_EQ(JpegSize(padded), jpeg.size() + 8 + 160);

    // A Canon trailer after up to two padding bytes stores its length at 37.
    std::vector<uint8_t> canon = jpeg;
    canon.insert(canon.end(), 500, 0);
    const size_t trailer = jpeg.size() + 2;
    canon[trailer + 1] = 0xD9;
    std::copy_n("CANON", 5, canon.begin() + trailer + 13);
    canon[trailer + 39] = 0x01;
    EXPECT_EQ(JpegSize(canon), trailer + 105 + 256);
}

TEST(JpegFileSize, EndMarkersEverywhereEndQuickly)
{
    // Scan headers and end markers over and over: every round looks ahead for a following image.
    std::vector<uint8_t> hostile = Bytes("\xFF\xD8"s);
    const std::vector<uint8_t> round = Bytes("\xFF\xDA\0\x02\xFF\xD9"s);
    while (hostile.size() < (8u << 20))
        hostile.insert(hostile.end(), round.begin(), round.end());
    const uint32_t size = JpegSize(hostile);
    EXPECT_LE(size, hostile.size());
}

} // namespace
