#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "engine/SearchEngine.h"
#include "platform/TextEncoding.h"
#include "support/FixtureImages.h"
#include "support/ManifestPath.h"

using ondrevo::test::ManifestEntry;

namespace {

// Searches fixture volumes whose folders nest deep and reads back what the run's result set holds.
class DeepPathTest : public PrivateEngineTest
{
protected:
    DeepPathTest() : PrivateEngineTest("deeppath")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
    }

    // The items the run stored, or none when the fixture is missing.
    std::vector<FoundItem> Search(SearchMethod method, const std::string& image, FileSystemKind kind)
    {
        m_selection.CurrentSearchMethod = method;
        if (SelectVolumeImage(image, kind).empty())
            return {};
        const auto set = RunAndKeep();
        std::vector<FoundItem> items;
        for (size_t i = 0; set && i < set->Count(); ++i)
            items.push_back(set->At(i));
        return items;
    }
};

// Items grouped by their folder's path; in each group, the distinct places their path texts lie at.
std::map<std::wstring, std::vector<const wchar_t*>> PathTextsByFolder(const std::vector<FoundItem>& items)
{
    std::map<std::wstring, std::vector<const wchar_t*>> groups;
    for (const FoundItem& item : items) {
        std::vector<const wchar_t*>& texts = groups[item.FolderPath];
        if (std::find(texts.begin(), texts.end(), item.FolderPath.c_str()) == texts.end())
            texts.push_back(item.FolderPath.c_str());
    }
    return groups;
}

TEST_F(DeepPathTest, FatWalkItemsOfOneFolderShareOnePathAndPathsAreRightAtDepth)
{
    const std::vector<FoundItem> items =
        Search(SearchMethod::Fast, "deep-paths-fat16", FileSystemKind::FAT16);
    if (items.empty())
        GTEST_SKIP() << "fixture image missing";
    std::map<std::string, const FoundItem*> byPath;
    for (const FoundItem& item : items)
        byPath[ondrevo::test::ManifestPathOf(item)] = &item;
    size_t files = 0;
    for (const ManifestEntry& row : ondrevo::test::ReadManifest("deep-paths-fat16")) {
        if (row.kind != "file")
            continue;
        ++files;
        EXPECT_TRUE(byPath.count(row.path)) << row.path;
    }
    EXPECT_EQ(items.size(), files);
    const auto groups = PathTextsByFolder(items);
    EXPECT_EQ(groups.size(), 2u); // the two deepest folders
    for (const auto& [path, texts] : groups)
        EXPECT_EQ(texts.size(), 1u) << ondrevo::WideToUtf8(path);
}

TEST_F(DeepPathTest, NtfsItemsOfOneFolderShareOnePath)
{
    const std::vector<FoundItem> items = Search(SearchMethod::Fast, "ntfs", FileSystemKind::NTFS);
    if (items.empty())
        GTEST_SKIP() << "fixture image missing";
    const auto groups = PathTextsByFolder(items);
    ASSERT_TRUE(groups.count(L"ntfs.img:\\many\\"));
    for (const auto& [path, texts] : groups)
        EXPECT_EQ(texts.size(), 1u) << ondrevo::WideToUtf8(path);
}

// Sixty lost folders, each named in the one above it and holding "level N.bin" (N from 0), the
// deepest holding "deepest file.bin": every folder is reported below its parent's path, and a
// folder's items share the path its subfolder's item names as its place.
TEST_F(DeepPathTest, LostFolderChainIsReportedRightAtEveryDepthWithSharedPaths)
{
    const std::vector<FoundItem> items =
        Search(SearchMethod::Complete, "deep-lost-fat16", FileSystemKind::FAT16);
    if (items.empty())
        GTEST_SKIP() << "fixture image missing";
    const std::vector<ManifestEntry> manifest = ondrevo::test::ReadManifest("deep-lost-fat16");
    const ManifestEntry& deepest = manifest.back();
    const std::wstring source = L"deep-lost-fat16.img:\\";

    std::map<std::wstring, const FoundItem*> folders;    // by path
    std::map<std::wstring, const FoundItem*> levelFiles; // by name
    const FoundItem* deepestFile = nullptr;
    for (const FoundItem& item : items) {
        if (item.IsFolder)
            folders[item.FolderPath + item.Name + L"\\"] = &item;
        else if (item.Name == L"deepest file.bin")
            deepestFile = &item;
        else
            levelFiles[item.Name] = &item;
    }
    ASSERT_NE(deepestFile, nullptr);
    // Paths of a rebuilt tree end with a backslash, as every folder path does.
    std::wstring expected = L"deep-lost-fat16.img:" + ondrevo::Utf8ToWide(deepest.path);
    std::replace(expected.begin(), expected.end(), L'/', L'\\');
    EXPECT_EQ(deepestFile->FolderPath + deepestFile->Name, expected);
    EXPECT_EQ(deepestFile->Size, deepest.size);
    ASSERT_EQ(levelFiles.size(), 59u);
    ASSERT_EQ(folders.size(), 61u); // "[Lost Files]" and the sixty of the chain

    // Walk down from the top of the chain: each level's folder holds its file and the next level.
    std::wstring path = source + L"[Lost Files]\\$$$Folder00000001\\";
    for (int level = 0; level < 59; ++level) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(folders.count(path)) << ondrevo::WideToUtf8(path);
        const FoundItem& file = *levelFiles.at(L"level " + std::to_wstring(level) + L".bin");
        EXPECT_EQ(file.FolderPath, path);
        const auto below = std::find_if(items.begin(), items.end(), [&](const FoundItem& item) {
            return item.IsFolder && item.FolderPath == path;
        });
        ASSERT_NE(below, items.end());
        EXPECT_EQ(below->FolderPath.c_str(), file.FolderPath.c_str());
        path += below->Name + L"\\";
    }
    EXPECT_EQ(deepestFile->FolderPath, path);
}

} // namespace
