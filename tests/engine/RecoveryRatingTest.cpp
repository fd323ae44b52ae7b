#include <gtest/gtest.h>

#include <vector>

#include "engine/ClusterMarks.h"
#include "engine/NtfsInUseBitmap.h"
#include "engine/RecoveryRating.h"
#include "foundation/ByteOrder.h"

namespace {

TEST(RecoveryRatingTest, ScaleFromRecoverableShare)
{
    struct Case
    {
        uint64_t counted, clusters;
        RecoveryStatus expected;
    };
    const Case cases[] = {
        {0, 1, RecoveryStatus::Overwritten}, {1, 3, RecoveryStatus::Poor},
        {1, 2, RecoveryStatus::Poor},        {51, 100, RecoveryStatus::Medium},
        {9, 10, RecoveryStatus::Medium},     {19, 20, RecoveryStatus::Good},
        {1, 1, RecoveryStatus::VeryGood},    {5, 4, RecoveryStatus::VeryGood},
        {0, 0, RecoveryStatus::VeryGood},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RateRecoverableClusters(c.counted, c.clusters), c.expected)
            << c.counted << "/" << c.clusters;
    EXPECT_EQ(ClustersOfSize(0, 4096), 0u);
    EXPECT_EQ(ClustersOfSize(4097, 4096), 2u);
    EXPECT_EQ(ClustersOfSize(100, 0), 0u);
}

// A FAT32 table of `entries` entries, the listed clusters in use.
std::vector<uint8_t> Fat32With(uint32_t entries, std::initializer_list<uint32_t> used)
{
    std::vector<uint8_t> fat(entries * 4, 0);
    for (uint32_t cluster : used)
        ondrevo::StoreU32LE(fat.data() + cluster * 4, 0x0FFFFFFF);
    return fat;
}

TEST(RecoveryRatingTest, FatCountsFreeClustersUpToTheFirstUsedOne)
{
    std::atomic<int32_t> cancel{0};
    const auto fat = Fat32With(64, {11, 20, 40, 41});
    struct Case
    {
        uint32_t first;
        uint64_t clusters;
        bool stopAtUsedFirst;
        RecoveryStatus expected;
        int32_t firstInUse;
    };
    const Case cases[] = {
        {5, 1, false, RecoveryStatus::VeryGood, 0},     // one free cluster
        {11, 1, false, RecoveryStatus::Overwritten, 1}, // its cluster reused
        {14, 10, false, RecoveryStatus::Medium, 0},     // 6 free, the 7th in use: 60 %
        {5, 0, false, RecoveryStatus::VeryGood, 0},     // empty file
        {40, 2, true, RecoveryStatus::Unknown, 1},      // first cluster reused and skipped
        {60, 8, false, RecoveryStatus::Poor, 0},        // runs off the end of the volume: 4 of 8
        {21, 19, false, RecoveryStatus::VeryGood, 0},   // a used cluster right after the file
    };
    for (const Case& c : cases) {
        const FatTableRating rating{fat, 4, 64, cancel, c.stopAtUsedFirst};
        int32_t firstInUse = -1;
        EXPECT_EQ(rating.Rate(c.first, c.clusters, &firstInUse), c.expected) << c.first;
        EXPECT_EQ(firstInUse == 1, c.firstInUse == 1) << c.first;
    }
}

TEST(RecoveryRatingTest, FatSixteenEntriesAndAShortTable)
{
    std::atomic<int32_t> cancel{0};
    std::vector<uint8_t> fat(40, 0); // 20 entries for a volume that claims 100
    ondrevo::StoreU16LE(fat.data() + 2 * 3, 0xFFFF);
    const FatTableRating rating{fat, 2, 100, cancel, false};
    EXPECT_EQ(rating.Rate(3, 1, nullptr), RecoveryStatus::Overwritten);
    // Entries past the table cannot be shown free: 2 of 4 clusters.
    EXPECT_EQ(rating.Rate(18, 4, nullptr), RecoveryStatus::Poor);
    cancel = 1;
    EXPECT_EQ(rating.Rate(4, 2, nullptr), RecoveryStatus::Unknown);
}

struct TestRun
{
    uint64_t Length;
    int64_t Delta;
};
const TestRun Marker{0, -1};

TEST(RecoveryRatingTest, NtfsCountsEveryClearBitOfEveryRun)
{
    std::atomic<int32_t> cancel{0};
    // Clusters 0-7 in use, 8-15 free but 10, and 16-23 free but 17.
    const std::vector<uint8_t> bitmap{0xFF, 0x04, 0x02};
    const CClusterBits inUse(bitmap);
    const NtfsRunRating rating{inUse, cancel, false};
    struct Case
    {
        std::vector<TestRun> runs;
        uint64_t clusters;
        RecoveryStatus expected;
        int32_t firstInUse;
    };
    const Case cases[] = {
        // 4 clusters in two runs (8-9, 16-17): three free, not together.
        {{Marker, {2, 8}, {2, 8}}, 4, RecoveryStatus::Medium, 0},
        {{Marker, {2, 4}}, 2, RecoveryStatus::Overwritten, 1},
        // A sparse run holds zeros: it counts whole and is not a first cluster.
        {{Marker, {4, 0}, {4, 12}}, 8, RecoveryStatus::VeryGood, 0},
        // A second extent starts again from cluster 0.
        {{Marker, {1, 20}, Marker, {1, 3}}, 2, RecoveryStatus::Poor, 1},
        // A damaged list that runs before cluster 0 or far past the bitmap reads nothing there.
        {{Marker, {2, 12}, {4, -14}}, 6, RecoveryStatus::Poor, 0},
        {{Marker, {UINT64_MAX, 20}}, 4, RecoveryStatus::VeryGood, 0},
        {{Marker, {3, 1000}}, 3, RecoveryStatus::Overwritten, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        int32_t firstInUse = 0;
        EXPECT_EQ(rating.Rate(cases[i].runs, cases[i].clusters, &firstInUse), cases[i].expected) << i;
        EXPECT_EQ(firstInUse, cases[i].firstInUse) << i;
    }
}

TEST(RecoveryRatingTest, NtfsStopsAtAUsedFirstClusterOrACancel)
{
    std::atomic<int32_t> cancel{0};
    const std::vector<uint8_t> bitmap{0x00, 0x01}; // cluster 8 in use
    const CClusterBits inUse(bitmap);
    int32_t firstInUse = 0;
    EXPECT_EQ((NtfsRunRating{inUse, cancel, true}.Rate(std::vector<TestRun>{Marker, {4, 0}, {2, 0}}, 6,
                                                       &firstInUse)),
              RecoveryStatus::VeryGood);
    EXPECT_EQ(firstInUse, 0);
    const std::vector<TestRun> runs{Marker, {16, 0}, {2, 8}};
    EXPECT_EQ(NtfsRunRating(inUse, cancel, true).Rate(runs, 20, &firstInUse), RecoveryStatus::Unknown);
    EXPECT_EQ(firstInUse, 1);
    cancel = 1;
    EXPECT_EQ(NtfsRunRating(inUse, cancel, false).Rate(runs, 20, nullptr), RecoveryStatus::Unknown);
}

TEST(RecoveryRatingTest, CountClearCrossesByteBoundaries)
{
    std::atomic<int32_t> cancel{0};
    std::vector<uint8_t> bitmap(64, 0xAA); // every odd cluster in use
    bitmap[10] = 0;
    const CClusterBits bits(bitmap);
    uint64_t counted = 0;
    ASSERT_TRUE(bits.CountClear(3, 500, cancel, counted));
    // Clusters 3-499: 248 even ones free, plus the 4 odd ones of byte 10.
    EXPECT_EQ(counted, 248u + 4u);
}

TEST(RecoveryRatingTest, ClusterBitmapSizeFromTheDataArea)
{
    EXPECT_EQ(CClusterMarks::BytesFor(1 << 20, 0, 4096), 32u);
    EXPECT_EQ(CClusterMarks::BytesFor((1 << 20) + 8192, 8192, 4096), 32u);
    EXPECT_EQ(CClusterMarks::BytesFor(8192 + 4096 * 9, 8192, 4096), 2u);
    // A data area at or past the volume's end, or no cluster size: no bitmap.
    EXPECT_EQ(CClusterMarks::BytesFor(4096, 8192, 512), 0u);
    EXPECT_EQ(CClusterMarks::BytesFor(4096, 4096, 512), 0u);
    EXPECT_EQ(CClusterMarks::BytesFor(4096, 0, 0), 0u);
    // Cluster numbers are 32-bit.
    EXPECT_EQ(CClusterMarks::BytesFor(uint64_t{1} << 50, 0, 512), uint64_t{1} << 29);
}

TEST(RecoveryRatingTest, ClusterBitmapsTestAndMarkInsideTheirBytes)
{
    CClusterMarks claimed;
    EXPECT_FALSE(claimed.IsMarked(3));
    claimed.Mark(3); // not allocated yet: ignored
    claimed.AllocateBytes(2);
    EXPECT_FALSE(claimed.IsMarked(3));
    claimed.Mark(3);
    claimed.Mark(15);
    claimed.Mark(16); // past the bitmap: ignored
    EXPECT_TRUE(claimed.IsMarked(3));
    EXPECT_TRUE(claimed.IsMarked(15));
    EXPECT_FALSE(claimed.IsMarked(4));
    EXPECT_FALSE(claimed.IsMarked(16));
    CClusterMarks visitedFolders;
    EXPECT_FALSE(visitedFolders.IsMarked(3));

    visitedFolders.AllocateBytes(0);
    visitedFolders.Mark(0);
    EXPECT_FALSE(visitedFolders.IsMarked(0));

    EXPECT_FALSE(CNtfsInUseBitmap().IsClusterInUse(0)); // not loaded
    const CNtfsInUseBitmap inUse({0x01});
    EXPECT_TRUE(inUse.IsClusterInUse(0));
    EXPECT_FALSE(inUse.IsClusterInUse(8));
    EXPECT_FALSE(inUse.IsClusterInUse(UINT64_MAX));

    claimed.Free();
    EXPECT_FALSE(claimed.IsMarked(3));
}

} // namespace
