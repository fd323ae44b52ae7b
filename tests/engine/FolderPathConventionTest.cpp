// One convention for folder paths, whatever search made them: "<source>:\" and the folder names,
// each followed by a backslash, so that a folder path and a name always join into the item's path
// (what the list tool prints, what the windows split into their trees).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FolderSearchImages.h"

namespace {

// Declared ahead because the select function in Search takes the fixture by reference, and the
// fixture class is defined after Search.
class FolderPathConventionTest;

// One test parameter. The what label names the case in gtest output and in the test name, method
// is the search method that is run, and select fills the selection before the run.
struct Search
{
    const char* what;
    SearchMethod method;
    // Fills the selection; false when a fixture image is missing.
    std::function<bool(FolderPathConventionTest&)> select;
};

// gtest finds this PrintTo through argument-dependent lookup and prints a parameter by its label
// rather than as raw bytes.
void PrintTo(const Search& search, std::ostream* out)
{
    *out << search.what;
}

class FolderPathConventionTest : public FolderSearchImages, public ::testing::WithParamInterface<Search>
{
public:
    FolderPathConventionTest() : FolderSearchImages("folderpaths") {}

    // False when SelectVolumeImage gives back an empty path, so the test skips that case instead
    // of searching nothing.
    bool Volume(const std::string& image, FileSystemKind kind)
    {
        return !SelectVolumeImage(image, kind).empty();
    }

    // Returns before selecting anything when the fixture path is empty, which leaves the selection
    // unchanged for the skip.
    bool WholeDisk(const std::string& image)
    {
        const std::filesystem::path path = ondrevo::test::FixtureImage(image);
        if (path.empty())
            return false;
        SelectWholeDiskPath(path);
        return true;
    }

    // Each folder goes in with its second member false, because no disk is selected whole here.
    // The result depends only on whether the base constructor found both recycle-bin images behind
    // C: and D:.
    bool Folders(const std::vector<std::wstring>& folders)
    {
        for (const std::wstring& folder : folders)
            m_selection.SelectedFolders.push_back({folder, false});
        return m_haveImages;
    }
};

// Drives the engine directly with the selection and copies every reported item. Calls that carry a
// null item are skipped.
TEST_P(FolderPathConventionTest, EveryFolderPathEndsWithABackslash)
{
    if (!GetParam().select(*this))
        GTEST_SKIP() << "fixture image missing";
    m_selection.CurrentSearchMethod = GetParam().method;
    std::vector<FoundItem> items;
    m_engine.Run([](SearchProgress*) {},
                 [&](ResultSet*, FoundItem* item) {
                     if (item)
                         items.push_back(*item);
                 });
    // Without items, every check below would pass on nothing.
    ASSERT_FALSE(items.empty());
    size_t belowFolders = 0;
    for (const FoundItem& item : items) {
        const std::wstring& path = item.FolderPath;
        const std::string shown = ondrevo::WideToUtf8(path + item.Name);
        ASSERT_FALSE(path.empty()) << shown;
        EXPECT_EQ(path.back(), L'\\') << shown;
        EXPECT_NE(path.find(L":\\"), std::wstring::npos) << shown;
        EXPECT_EQ(path.find(L"\\\\"), std::wstring::npos) << shown;
        // This counts paths with a folder after the source's root. For example, "C:\DOCS\" has
        // ":\" at 1, and 1+2 = 3 < 8, so it counts. "C:\" gives 3, which is not < 3, so it does
        // not count.
        if (path.find(L":\\") + 2 < path.size())
            ++belowFolders;
    }
    EXPECT_GT(belowFolders, 0u); // the searches give items below folders, not only in roots
}

// Each select runs only when its own test starts, so a missing image skips just that case.
INSTANTIATE_TEST_SUITE_P(
    Searches, FolderPathConventionTest,
    ::testing::Values(
        Search{"FastFat16", SearchMethod::Fast,
               [](FolderPathConventionTest& t) { return t.Volume("fat16", FileSystemKind::FAT16); }},
        Search{"FastFat32", SearchMethod::Fast,
               [](FolderPathConventionTest& t) { return t.Volume("fat32", FileSystemKind::FAT32); }},
        Search{"FastNtfs", SearchMethod::Fast,
               [](FolderPathConventionTest& t) { return t.Volume("ntfs", FileSystemKind::NTFS); }},
        Search{"FolderSearches", SearchMethod::Fast,
               [](FolderPathConventionTest& t) {
                   // C: and D: are mapped by the base fixture to the FAT32 and NTFS recycle-bin
                   // images.
                   return t.Folders({L"C:\\DOCS", L"D:\\DOCS"});
               }},
        Search{"RecycleBin", SearchMethod::RecycleBin,
               [](FolderPathConventionTest& t) {
                   return t.Folders({L"C:\\RECYCLER", L"C:\\RECYCLED", L"C:\\$RECYCLE.BIN", L"D:\\RECYCLER",
                                     L"D:\\$RECYCLE.BIN"});
               }},
        Search{"CompleteFat32Volume", SearchMethod::Complete,
               [](FolderPathConventionTest& t) { return t.Volume("complete-fat32", FileSystemKind::FAT32); }},
        Search{"CompleteNtfsVolume", SearchMethod::Complete,
               [](FolderPathConventionTest& t) { return t.Volume("complete-ntfs", FileSystemKind::NTFS); }},
        Search{"CompleteWholeDisk", SearchMethod::Complete,
               [](FolderPathConventionTest& t) { return t.WholeDisk("physical"); }}),
    [](const ::testing::TestParamInfo<Search>& info) { return std::string(info.param.what); });

} // namespace
