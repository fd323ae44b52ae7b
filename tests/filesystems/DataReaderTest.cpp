#include "filesystems/DataReader.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <fstream>
#include <numeric>
#include <random>
#include <unistd.h>
#include <vector>

#include "foundation/ByteOrder.h"
#include "support/TestPaths.h"

namespace {

std::vector<uint8_t> Bytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

TEST(DataReaderMemory, ReadsInsideAndFillerPastTheEnd)
{
    const auto data = Bytes(10);
    CDataReader reader;
    reader.OpenMemory(data.data(), data.size());
    EXPECT_EQ(reader.ReadU8(9), 10);
    EXPECT_EQ(reader.ReadU8(10), 0xCC);
    EXPECT_EQ(reader.ReadU32(8), 0xCCCC0A09u);
    EXPECT_EQ(reader.ReadU16(10), CDataReader::kFiller16);
    EXPECT_EQ(reader.ReadU32(10), CDataReader::kFiller32);
    EXPECT_EQ(reader.ReadU64(~0ull), CDataReader::kFiller64);
    EXPECT_EQ(reader.ReadU64(0), 0x0807060504030201ull);
}

TEST(DataReaderMemory, PartialReadFillsTheRest)
{
    const auto data = Bytes(10);
    CDataReader reader;
    reader.OpenMemory(data.data(), data.size());
    std::array<uint8_t, 8> out{};
    EXPECT_EQ(reader.Read(6, out.data(), 8), 4u);
    EXPECT_EQ(out, (std::array<uint8_t, 8>{7, 8, 9, 10, 0xCC, 0xCC, 0xCC, 0xCC}));
    EXPECT_EQ(reader.Read(10, out.data(), 8), 0u);
}

TEST(DataReaderMemory, ByteOrder)
{
    const uint8_t data[] = {0x12, 0x34, 0x56, 0x78};
    CDataReader reader;
    reader.OpenMemory(data, sizeof data);
    EXPECT_TRUE(reader.IsLittleEndian());
    reader.SetLittleEndian(false);
    EXPECT_EQ(reader.ReadU16(0), 0x1234);
    EXPECT_EQ(reader.ReadU16(0, true), 0x3412);
    EXPECT_EQ(reader.ReadU32(0), 0x12345678u);
    // The big-endian value's missing low bytes are filler.
    EXPECT_EQ(reader.ReadU32(2), 0x5678CCCCu);
    reader.SetView(0, 4, 4);
    EXPECT_TRUE(reader.IsLittleEndian());
}

struct ViewCase
{
    uint64_t start;
    uint32_t length;
    uint64_t limit;
    uint32_t expectedLength;
    uint64_t firstFillerPosition;
};

class DataReaderView : public ::testing::TestWithParam<ViewCase>
{
};

TEST_P(DataReaderView, LengthIsCutAndReadsStopAtTheLimit)
{
    const ViewCase& c = GetParam();
    const auto data = Bytes(200);
    CDataReader reader;
    reader.OpenMemory(data.data(), data.size());
    reader.SetView(c.start, c.length, c.limit);
    EXPECT_EQ(reader.GetViewLength(), c.expectedLength);
    if (c.firstFillerPosition > 0) {
        EXPECT_EQ(reader.ReadU8(c.firstFillerPosition - 1), data[c.start + c.firstFillerPosition - 1]);
    }
    EXPECT_EQ(reader.ReadU8(c.firstFillerPosition), 0xCC);
    EXPECT_EQ(reader.ReadU64(c.firstFillerPosition), CDataReader::kFiller64);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataReaderView,
                         ::testing::Values(ViewCase{100, 50, 120, 20, 20},
                                           // Start at or past the limit: an empty view, not a wrap.
                                           ViewCase{120, 50, 120, 0, 0}, ViewCase{150, 50, 120, 0, 0},
                                           // A limit beyond the block still stops at the block.
                                           ViewCase{190, 50, 1000, 50, 10}),
                         [](const auto& info) {
                             return "Start" + std::to_string(info.param.start) + "Limit" +
                                    std::to_string(info.param.limit);
                         });

TEST(DataReaderMemory, SaveSetStartRestoreKeepsTheView)
{
    const auto data = Bytes(100);
    CDataReader reader;
    reader.OpenMemory(data.data(), data.size());
    reader.SetView(10, 30, 80);
    reader.SaveView();
    reader.SetStart(75);
    EXPECT_EQ(reader.GetViewLength(), 5u);
    EXPECT_EQ(reader.ReadU8(5), 0xCC);
    reader.SetStart(90);
    EXPECT_TRUE(reader.IsViewEmpty());
    EXPECT_EQ(reader.ReadU8(0), 0xCC);
    reader.RestoreView();
    EXPECT_EQ(reader.GetViewStart(), 10u);
    EXPECT_EQ(reader.GetViewLength(), 30u);
    EXPECT_EQ(reader.GetViewEnd(), 69u);
    EXPECT_EQ(reader.GetLimit(), 80u);
    EXPECT_EQ(reader.ReadU8(69), data[79]);
    EXPECT_EQ(reader.ReadU8(70), 0xCC);
}

TEST(DataReaderMemory, WritesOnlyInsideTheViewOfAWritableBlock)
{
    std::vector<uint8_t> data(10, 0);
    CDataReader reader;
    reader.OpenMemory(data.data(), data.size());
    reader.WriteU16(8, 0xBEEF);
    EXPECT_EQ(data[8], 0xEF);
    EXPECT_EQ(data[9], 0xBE);
    reader.WriteU16(9, 0x1111);
    reader.WriteU8(10, 0x22);
    EXPECT_EQ(data[9], 0xBE);
    reader.WriteU8(0, 0x33);
    EXPECT_EQ(data[0], 0x33);

    // A view narrower than the block keeps writes inside the view.
    reader.SetView(2, 4, 6);
    reader.WriteU16(3, 0x4444);
    EXPECT_EQ(data[5], 0);
    // A read-only block is never written.
    const std::vector<uint8_t> constant(4, 0);
    reader.OpenMemory(constant.data(), constant.size());
    reader.WriteU8(0, 1);
    EXPECT_EQ(constant[0], 0);
}

TEST(DataReaderMemory, ClosedOrEmptyReaderGivesFiller)
{
    CDataReader reader;
    EXPECT_EQ(reader.ReadU32(0), CDataReader::kFiller32);
    const auto data = Bytes(4);
    reader.OpenMemory(data.data(), data.size());
    reader.Close();
    EXPECT_EQ(reader.ReadU8(0), 0xCC);
}

class TempFile
{
public:
    explicit TempFile(const std::vector<uint8_t>& bytes)
        : m_path(ondrevo::test::BuildScratchDir() / ("data-reader-" + std::to_string(getpid()) + ".bin"))
    {
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        m_fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~TempFile()
    {
        close(m_fd);
        std::filesystem::remove(m_path);
    }
    int fd() const { return m_fd; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(DataReaderHandle, WindowSmallerThanTheDataReadsEveryByte)
{
    const auto data = Pattern(5000);
    TempFile file(data);
    std::vector<uint8_t> window(1024);
    CDataReader reader;
    reader.OpenHandle(file.fd(), window.data(), window.size());
    reader.SetView(100, 4900, data.size());
    for (uint64_t p = 0; p < 4900; p += 3)
        ASSERT_EQ(reader.ReadU8(p), data[100 + p]) << p;
    // Values straddling a window boundary (window starts are 512-aligned).
    EXPECT_EQ(reader.ReadU32(1020), ondrevo::LoadU32LE(&data[1120]));
    EXPECT_EQ(reader.ReadU64(4896), 0xCCCCCCCC00000000ull | ondrevo::LoadU32LE(&data[4996]));

    // Read copies at most to the window's end; a caller's loop gets the whole range.
    std::vector<uint8_t> out(4900);
    uint32_t total = 0;
    while (total < out.size()) {
        const uint32_t got = reader.Read(total, out.data() + total, out.size() - total);
        ASSERT_GT(got, 0u);
        ASSERT_LE(got, window.size());
        total += got;
    }
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 100));
    EXPECT_EQ(reader.Read(4900, out.data(), 1), 0u);
}

TEST(DataReaderHandle, LimitInsideTheWindowAndPastTheFile)
{
    const auto data = Pattern(3000);
    TempFile file(data);
    std::vector<uint8_t> window(4096);
    CDataReader reader;
    reader.OpenHandle(file.fd(), window.data(), window.size());
    reader.SetView(0, 2000, 2000);
    EXPECT_EQ(reader.ReadU8(1999), data[1999]);
    EXPECT_EQ(reader.ReadU16(1999), 0xCC00 | data[1999]);
    std::vector<uint8_t> out(100);
    EXPECT_EQ(reader.Read(1950, out.data(), 100), 50u);
    // A wider view over the same window must not keep the filler of the narrower one.
    reader.SetView(0, 3000, 3000);
    EXPECT_EQ(reader.ReadU8(2500), data[2500]);
    // A limit past the end of the file: the bytes the file lacks are filler.
    reader.SetView(0, 4000, 4000);
    EXPECT_EQ(reader.ReadU8(2999), data[2999]);
    EXPECT_EQ(reader.ReadU32(3000), CDataReader::kFiller32);
    // A descriptor that cannot be read gives filler.
    reader.OpenHandle(-1, window.data(), window.size());
    reader.SetView(0, 10, 10);
    EXPECT_EQ(reader.ReadU8(0), 0xCC);
}

TEST(DataReaderHandle, WindowTooSmallForAlignmentStillReads)
{
    const auto data = Pattern(2000);
    TempFile file(data);
    std::vector<uint8_t> window(6);
    CDataReader reader;
    reader.OpenHandle(file.fd(), window.data(), window.size());
    reader.SetView(0, 2000, 2000);
    EXPECT_EQ(reader.ReadU8(1500), data[1500]);
    EXPECT_EQ(reader.ReadU64(1000), ondrevo::LoadU64LE(&data[1000]));
}

// A stream that fails after a number of bytes, like a damaged device.
class FailingSource : public CWindowSource
{
public:
    FailingSource(const std::vector<uint8_t>& data, uint64_t failAt) : m_data(data), m_failAt(failAt) {}
    uint32_t ReadAt(uint64_t position, uint8_t* destination, uint32_t count) override
    {
        ++reads;
        asked += count;
        if (position >= m_failAt)
            return 0;
        const uint32_t placed = static_cast<uint32_t>(std::min<uint64_t>(count, m_failAt - position));
        std::copy_n(m_data.begin() + position, placed, destination);
        return placed;
    }
    int reads = 0;
    uint64_t asked = 0;

private:
    const std::vector<uint8_t>& m_data;
    uint64_t m_failAt;
};

TEST(DataReaderWindowSource, FailedPartOfAReadIsFiller)
{
    const auto data = Pattern(4096);
    std::vector<uint8_t> window(1024);
    auto source = std::make_unique<FailingSource>(data, 700);
    FailingSource* seen = source.get();
    CDataReader reader;
    reader.AttachWindowSource(std::move(source), window.data(), window.size());
    reader.SetView(0, 4096, 4096);
    EXPECT_EQ(reader.ReadU8(699), data[699]);
    EXPECT_EQ(reader.ReadU16(699), 0xCC00 | data[699]);
    EXPECT_EQ(reader.ReadU8(2000), 0xCC);
    // Reads inside the current window do not go back to the source.
    const int reads = seen->reads;
    reader.ReadU32(2004);
    EXPECT_EQ(seen->reads, reads);
    reader.Close();
    EXPECT_EQ(reader.ReadU8(0), 0xCC);
}

TEST(DataReaderWindowSource, LargeWindowIsReadOnlyAsFarAsAsked)
{
    const auto data = Pattern(20000);
    std::vector<uint8_t> window(16384);
    auto source = std::make_unique<FailingSource>(data, data.size());
    FailingSource* seen = source.get();
    CDataReader reader;
    reader.AttachWindowSource(std::move(source), window.data(), window.size());
    reader.SetView(0, 20000, 20000);
    // A first read reads its sector; values and ranges past what was read so far, inside the same
    // window, read whole pages on demand.
    EXPECT_EQ(reader.ReadU32(0), ondrevo::LoadU32LE(&data[0]));
    EXPECT_EQ(seen->asked, 512u);
    EXPECT_EQ(reader.ReadU32(4094), ondrevo::LoadU32LE(&data[4094]));
    std::vector<uint8_t> out(9000);
    EXPECT_EQ(reader.Read(100, out.data(), 9000), 9000u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 100));
    EXPECT_EQ(seen->asked, 512u + 12288u);
    EXPECT_EQ(reader.ReadU8(16383), data[16383]);
    EXPECT_EQ(reader.ReadU64(19996), 0xCCCCCCCC00000000ull | ondrevo::LoadU32LE(&data[19996]));
    // The page past the window took the slot of the first one; the others are still held.
    const int reads = seen->reads;
    EXPECT_EQ(reader.ReadU8(5000), data[5000]);
    EXPECT_EQ(seen->reads, reads);
    EXPECT_EQ(reader.ReadU8(10), data[10]);
    EXPECT_EQ(seen->reads, reads + 1);
}

// A walk that jumps on inside the window reads the sectors it lands on, not the stretch between, and
// keeps what it read before: the headers of a raw pass that all jump to one far place, and back to
// their own, read each place once.
TEST(DataReaderWindowSource, JumpsReadOnlyThePagesTheyLandOn)
{
    const auto data = Pattern(1 << 20);
    std::vector<uint8_t> window(512 * 1024);
    auto source = std::make_unique<FailingSource>(data, data.size());
    FailingSource* seen = source.get();
    CDataReader reader;
    reader.AttachWindowSource(std::move(source), window.data(), window.size());
    reader.SetView(512, data.size() - 512, data.size());
    EXPECT_EQ(reader.ReadU32(0), ondrevo::LoadU32LE(&data[512]));
    EXPECT_EQ(reader.ReadU16(400000), ondrevo::LoadU16LE(&data[400512]));
    EXPECT_EQ(reader.ReadU8(8), data[520]);
    EXPECT_EQ(reader.ReadU16(400001), ondrevo::LoadU16LE(&data[400513]));
    EXPECT_EQ(seen->reads, 2);
    EXPECT_EQ(seen->asked, 1024u);
    // A place more than the window further on takes only its own slot.
    EXPECT_EQ(reader.ReadU32(900000), ondrevo::LoadU32LE(&data[900512]));
    EXPECT_EQ(reader.ReadU32(0), ondrevo::LoadU32LE(&data[512]));
    EXPECT_EQ(seen->reads, 3);
}

// Readers of one source opened in turn through one shared window find what the readers before them
// read; a reader under another limit does not take the filler of the earlier one's.
TEST(DataReaderWindowSource, ASharedWindowKeepsWhatEarlierReadersRead)
{
    const auto data = Pattern(200000);
    CReaderWindow window(64 * 1024);
    int reads = 0;
    auto readAt = [&](uint64_t start, uint64_t limit, uint64_t position) {
        auto source = std::make_unique<FailingSource>(data, data.size());
        FailingSource* seen = source.get();
        CDataReader reader;
        reader.AttachWindowSource(std::move(source), window);
        reader.SetView(start, static_cast<uint32_t>(limit - start), limit);
        const uint8_t value = reader.ReadU8(position);
        reads = seen->reads;
        return value;
    };
    for (uint64_t header = 0; header < 16; ++header) {
        // The first header reads its sector, the next one the rest of its page; the page after a
        // page held is read whole, as by a walk that reads on.
        EXPECT_EQ(readAt(header * 512, data.size(), 0), data[header * 512]);
        EXPECT_EQ(reads, header == 1 || header % 8 == 0 ? 1 : 0) << header;
        EXPECT_EQ(readAt(header * 512, data.size(), 150000 - header * 512), data[150000]);
        EXPECT_EQ(reads, header == 0 ? 1 : 0) << header;
    }
    EXPECT_EQ(readAt(0, 100, 99), data[99]);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(readAt(0, 100, 100), CDataReader::kFiller);
    EXPECT_EQ(readAt(0, data.size(), 100), data[100]);
    EXPECT_EQ(reads, 1);
    // A handle over the same bytes may share it as well.
    TempFile file(data);
    CDataReader reader;
    reader.OpenHandle(file.fd(), window);
    reader.SetView(0, 200000, 200000);
    EXPECT_EQ(reader.ReadU32(199990), ondrevo::LoadU32LE(&data[199990]));
    EXPECT_EQ(reader.ReadU32(150000), ondrevo::LoadU32LE(&data[150000]));
}

// Every way of reading through windows of every shape gives the bytes of the source and filler past
// the view, whatever the reads before it left in the window.
TEST(DataReaderWindowSource, RandomReadsThroughWindowsOfAnySizeGiveTheData)
{
    const auto data = Pattern(70000);
    std::mt19937 random(59);
    for (uint32_t windowSize : {6u, 700u, 1024u, 4096u, 5000u, 16384u, 65536u}) {
        SCOPED_TRACE(windowSize);
        CReaderWindow shared(windowSize);
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> own(windowSize);
            const bool sharing = round % 2 == 0;
            CDataReader reader;
            auto source = std::make_unique<FailingSource>(data, data.size());
            if (sharing)
                reader.AttachWindowSource(std::move(source), shared);
            else
                reader.AttachWindowSource(std::move(source), own.data(), windowSize);
            const uint64_t limit = round % 5 == 0 ? 80000 : 60000 + random() % 10000;
            const uint64_t start = random() % 50000;
            reader.SetView(start, static_cast<uint32_t>(limit - start), limit);
            CDataReader expected;
            expected.OpenMemory(data.data(), data.size());
            expected.SetView(start, static_cast<uint32_t>(limit - start), limit);
            for (int i = 0; i < 200; ++i) {
                const uint64_t position = random() % (limit - start + 16);
                switch (random() % 5) {
                case 0:
                    ASSERT_EQ(reader.ReadU8(position), expected.ReadU8(position)) << position;
                    break;
                case 1:
                    ASSERT_EQ(reader.ReadU16(position), expected.ReadU16(position)) << position;
                    break;
                case 2:
                    ASSERT_EQ(reader.ReadU32(position), expected.ReadU32(position)) << position;
                    break;
                case 3:
                    ASSERT_EQ(reader.ReadU64(position), expected.ReadU64(position)) << position;
                    break;
                default: {
                    const uint32_t count = 1 + random() % 20000;
                    std::vector<uint8_t> got(count, 0), want(count, 0);
                    const uint32_t placed = reader.Read(position, got.data(), count);
                    ASSERT_LE(placed, std::min(count, windowSize));
                    expected.Read(position, want.data(), placed);
                    ASSERT_TRUE(std::equal(got.begin(), got.begin() + placed, want.begin())) << position;
                    ASSERT_EQ(placed == 0, position >= limit - start) << position;
                }
                }
            }
        }
    }
}

} // namespace
