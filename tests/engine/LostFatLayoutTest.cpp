// Where the clusters of a FAT volume without its boot sector lie, from the folders and files a pass
// over its sectors found.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/complete/LostFatLayout.h"
#include "foundation/ByteOrder.h"

namespace {

TEST(LostFatLayout, TheClusterSizeAndStartThatPlaceTheMostFindsWin)
{
    // A volume of 4 sectors per cluster whose cluster 2 is sector 100.
    const auto at = [](uint32_t cluster) { return 100 + uint64_t{cluster - 2} * 4; };
    struct Case
    {
        const char* what;
        std::vector<FoundFolderClusters> folders;
        std::set<uint64_t> files; // sectors where files were found by their content
        uint32_t sectorsPerCluster;
        uint64_t dataSector;
    };
    const Case cases[] = {
        {"three folders and one left from an earlier file system",
         {{at(2), 2, {}}, {at(5), 5, {}}, {at(9), 9, {}}, {7, 1000, {}}},
         {},
         4,
         100},
        {"one folder whose files start where files were found",
         {{at(3), 3, {6, 10, 40}}},
         {at(6), at(10)},
         4,
         100},
        {"one folder and nothing else", {{at(3), 3, {6}}}, {}, 0, 0},
        {"no folder", {}, {at(6)}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LostFatLayout layout =
            GuessLostFatLayout(c.folders, [&c](uint64_t sector) { return c.files.count(sector) != 0; });
        EXPECT_EQ(layout.SectorsPerCluster, c.sectorsPerCluster);
        EXPECT_EQ(layout.DataSector, c.dataSector);
    }
}

TEST(LostFatLayout, EntriesNameTheSectorsTheirClustersLieAt)
{
    LostFatLayout layout;
    layout.SectorsPerCluster = 4;
    layout.DataSector = 100;
    std::vector<uint8_t> folder(5 * 32, 0);
    const auto entry = [&folder](size_t k, uint8_t attributes, uint32_t cluster) {
        uint8_t* bytes = folder.data() + k * 32;
        bytes[0] = 'A';
        bytes[11] = attributes;
        ondrevo::StoreU16LE(bytes + 20, static_cast<uint16_t>(cluster >> 16));
        ondrevo::StoreU16LE(bytes + 26, static_cast<uint16_t>(cluster));
    };
    entry(0, 0x10, 7);          // "." of a folder at cluster 7
    entry(1, 0x10, 0);          // ".." of the root
    entry(2, 0x0F, 0x00410042); // a long-name part: its bytes are characters
    entry(3, 0x20, 0x10002);    // a file of a FAT32 numbering
    entry(4, 0x20, 0x40000000); // a cluster whose sector passes 32 bits
    PlaceEntriesAtSectors(folder.data(), folder.size(), layout);
    EXPECT_EQ(EntryFirstCluster(folder.data()), 120u);
    EXPECT_EQ(EntryFirstCluster(folder.data() + 32), 0u);
    EXPECT_EQ(EntryFirstCluster(folder.data() + 64), 0x00410042u);
    EXPECT_EQ(EntryFirstCluster(folder.data() + 96), 100u + 0x10000u * 4);
    EXPECT_EQ(EntryFirstCluster(folder.data() + 128), 0xFFFFFFFFu);
}

} // namespace
