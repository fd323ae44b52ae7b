#include "formats/detect/ByteSearchStream.h"

#include "FormatSamples.h"
#include "formats/detect/ByteSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ondrevo::test;

constexpr uint64_t NotFound = CByteSearch::NotFound;

// The pattern sets the size rules search for, and one that the filler past the limit matches.
uint64_t FindSet(CByteSearch& search, size_t set, uint64_t from, uint64_t end)
{
    switch (set) {
    case 0:
        return search.Find(from, end, {"IEND"});
    case 1:
        return search.Find(from, end, {"\xFF\xD9"});
    case 2:
        return search.Find(from, end, {"\xFF\xD8", "\xFF\xDB"});
    case 3:
        return search.Find(from, end, {"</html>", "</HTML>"});
    default:
        return search.Find(from, end, {"\xCC\xCC"});
    }
}

// Two searches chained as the JPEG rule chains them: the second starts just past what the first
// found and looks a little or far ahead.
struct Probe
{
    size_t First = 0;
    size_t Second = 0;
    uint64_t From = 0;
    uint64_t End = 0;
    uint64_t SecondSpan = 0;
};

std::pair<uint64_t, uint64_t> RunSearches(CDataReader& reader, CByteSearchMemo* memo, const Probe& probe)
{
    CByteSearch search(reader, memo);
    const uint64_t first = FindSet(search, probe.First, probe.From, probe.End);
    const uint64_t next = first == NotFound ? probe.From + 1 : first + 2;
    const uint64_t end = std::min<uint64_t>(reader.GetViewLength(), next + probe.SecondSpan);
    return {first, FindSet(search, probe.Second, next, end)};
}

// A file sized from the stream: where it starts, what it asks, and while it waits, on what.
struct File
{
    uint64_t Base = 0;
    uint32_t ViewLength = 0;
    Probe Asked;
    std::pair<uint64_t, uint64_t> Expected;
    std::vector<ByteSearchAnswer> Answers;
    ByteSearchWait Wait;
};

struct StreamCase
{
    const char* Name;
    uint64_t Stride;
    uint64_t Tail;
    // The block whose read comes up short after its first third (none: past the last block).
    uint64_t ShortBlock;
    // The stream tells that its last block is the last; otherwise it just ends.
    bool LastAnnounced;
};

} // namespace

// Searches answered from a stream of blocks, waiting for blocks still to come and resumed with the
// answers of their earlier runs, find what plain searches find: over random data with the patterns
// strewn in it, views at random starts (some behind the stream), ranges up to and past the view's
// end, matches across block boundaries, filler past the limit, bytes the stream could not read, a
// stream that covers less than the source.
TEST(ByteSearchStream, FindsWhatAPlainSearchFinds)
{
    const StreamCase cases[] = {
        {"blocks of 64 KiB with 512-byte tails", 64 << 10, 512, ~0ull, true},
        {"odd blocks with tails just long enough", 100003, 6, ~0ull, true},
        {"blocks of 1 MiB", 1 << 20, 512, ~0ull, true},
        {"a block that comes up short", 64 << 10, 512, 9, true},
        {"a stream that ends unannounced", 300000, 512, ~0ull, false},
    };
    for (const StreamCase& test : cases) {
        SCOPED_TRACE(test.Name);
        std::mt19937 random(41);
        std::vector<uint8_t> data(3 << 20);
        for (uint8_t& byte : data)
            byte = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0x41);
        const std::vector<std::string> strewn = {"IEND",     "\xFF\xD9", "\xFF\xD8", "\xFF\xDB",
                                                 "\xCC\xCC", "</html>",  "</HTML>"};
        for (int i = 0; i < 600; ++i) {
            const std::string& pattern = strewn[random() % strewn.size()];
            std::copy(pattern.begin(), pattern.end(),
                      data.begin() + random() % (data.size() - pattern.size()));
        }
        const uint64_t limit = data.size() - 1000; // the last bytes read as filler
        const uint64_t first = 777;
        const uint64_t blocks = (limit - first - 5000) / test.Stride + 1;

        CountingReader streamReader(data), plainReader(data);
        CByteSearchStream stream(limit);
        CByteSearchMemo memo;
        memo.AttachStream(&stream);
        std::vector<File> waiting;
        size_t files = 0, waits = 0, resumed = 0;
        // Runs the file's searches; false while it waits.
        auto attempt = [&](File& file, bool again, bool mayWait) {
            streamReader.Reader.SetView(file.Base, file.ViewLength, limit);
            try {
                const CByteSearchStream::CRun run(stream, file.Answers, again ? &file.Wait : nullptr,
                                                  mayWait);
                const auto got = RunSearches(streamReader.Reader, &memo, file.Asked);
                EXPECT_EQ(got, file.Expected) << "file at " << file.Base << "+" << file.ViewLength
                                              << " range " << file.Asked.From << ".." << file.Asked.End;
                return true;
            } catch (const CByteSearchPending& pending) {
                file.Wait = pending.Wait;
                ++waits;
                return false;
            }
        };
        auto resumeAnswered = [&](bool atTheEnd) {
            std::vector<File> still;
            for (File& file : waiting) {
                if (!atTheEnd && !stream.IsAnswerable(file.Wait)) {
                    still.push_back(std::move(file));
                    continue;
                }
                ++resumed;
                if (!attempt(file, true, !atTheEnd))
                    still.push_back(std::move(file));
            }
            waiting = std::move(still);
        };

        std::vector<uint8_t> block;
        for (uint64_t k = 0; k < blocks; ++k) {
            const uint64_t start = first + k * test.Stride;
            block.assign(test.Stride + test.Tail, 0);
            for (uint64_t i = 0; i < block.size(); ++i)
                block[i] = start + i < limit ? data[start + i] : CDataReader::kFiller;
            uint64_t known = block.size();
            if (k == test.ShortBlock) {
                // What the buffer holds past the bytes read is no data: patterns the stream must not find.
                known /= 3;
                const std::string_view garbage("\xFF\xD9IEND\xFF\xDB</html>\xCC\xCC");
                for (uint64_t i = known; i < block.size(); ++i)
                    block[i] = static_cast<uint8_t>(garbage[i % garbage.size()]);
            }
            const bool more = k + 1 < blocks || !test.LastAnnounced;
            stream.Take(start, block.data(), known, start + test.Stride, more);
            resumeAnswered(false);

            // Files start in the block, as a raw pass finds them, and now and then behind it.
            for (uint64_t n = 0; n < 4 + test.Stride / 32768; ++n) {
                File file;
                file.Base = n == 0 && k % 4 == 0 ? random() % (start + 1) : start + random() % test.Stride;
                file.ViewLength = random() % 3 == 0 ? random() % 300000 : 1 << 20;
                plainReader.Reader.SetView(file.Base, file.ViewLength, limit);
                const uint64_t length = plainReader.Reader.GetViewLength();
                file.ViewLength = static_cast<uint32_t>(length);
                file.Asked.First = random() % 5;
                file.Asked.Second = random() % 5;
                file.Asked.From = length ? random() % length : 0;
                file.Asked.End = std::min<uint64_t>(length + 8, file.Asked.From + random() % (length + 1));
                file.Asked.SecondSpan = random() % 2 == 0 ? 514 : length;
                file.Expected = RunSearches(plainReader.Reader, nullptr, file.Asked);
                ++files;
                if (!attempt(file, false, true))
                    waiting.push_back(std::move(file));
            }
        }
        stream.End();
        resumeAnswered(true);
        EXPECT_TRUE(waiting.empty());
        // The stream answered searches across blocks, and runs resumed with what they had learnt.
        EXPECT_GT(waits, files / 10);
        EXPECT_GT(resumed, files / 10);
    }
}

// Data crafted full of end markers makes a run ask one search after another: past a few it waits
// no more and keeps no record of them, so that it neither replays nor holds an ever longer one, and
// what it finds past the held block it reads.
TEST(ByteSearchStream, ARunThatAsksManySearchesStopsWaiting)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < 64 << 10; ++i)
        data.insert(data.end(), {0xFF, 0xD9});
    CountingReader streamReader(data), plainReader(data);
    CByteSearchStream stream(data.size());
    CByteSearchMemo memo;
    memo.AttachStream(&stream);
    const uint64_t stride = 16 << 10;
    stream.Take(0, data.data(), stride + 512, stride, true);
    streamReader.Reader.SetView(0, 0x4000000, data.size());
    plainReader.Reader.SetView(0, 0x4000000, data.size());

    std::vector<ByteSearchAnswer> answers;
    const CByteSearchStream::CRun run(stream, answers, nullptr, true);
    CByteSearch fromStream(streamReader.Reader, &memo), plain(plainReader.Reader);
    uint64_t found = 0, searches = 0;
    for (uint64_t at = 1; found != NotFound && at < 3 * stride; at = found + 1, ++searches) {
        found = fromStream.Find(at, data.size(), {"\xFF\xD9"});
        ASSERT_EQ(found, plain.Find(at, data.size(), {"\xFF\xD9"}));
    }
    EXPECT_GT(searches, stride);
    EXPECT_LE(answers.size(), 8u);
}
