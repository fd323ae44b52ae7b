/*
 * Runs Fast Searches of FAT32, FAT16 and NTFS fixture images through the engine and checks what it
 * reports against each fixture's manifest of deleted files and folders. The fixture selects one or
 * more volume images, and Run records every progress stage code and a copy of every found item.
 * The tests then compare item paths below the source, kinds, sizes and ratings with the manifest's
 * deleted rows. The constructor sets both skip preferences to 0, so overwritten items are reported
 * unless a test sets one of them to 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <unistd.h>

#include "PrivateEngineTest.h"
#include "engine/SearchEngine.h"
#include "foundation/RegistrySettings.h"
#include "platform/TextEncoding.h"
#include "support/FixtureImages.h"
#include "support/ManifestPath.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using ondrevo::test::ManifestEntry;

namespace {

// A Fast Search of fixture images through the engine's own driver, with a private settings file.
class FastSearchTest : public PrivateEngineTest
{
protected:
    FastSearchTest() : PrivateEngineTest("fastsearch")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
    }

    // An empty result from SelectVolumeImage is taken as a missing fixture image. Selections
    // accumulate in m_selection, so a test can select two volumes for one run.
    bool Select(const std::string& image, FileSystemKind kind)
    {
        return !SelectVolumeImage(image, kind).empty();
    }

    void Run()
    {
        // A stage code is appended on every progress callback, repeats included, so the tests only
        // check whether a code is present. Callbacks with no item are ignored.
        m_engine.Run([this](SearchProgress* p) { m_stages.push_back(p->StageCode.load()); },
                     [this](ResultSet*, FoundItem* item) {
                         if (item)
                             m_items.push_back(*item);
                     });
    }

    static std::wstring PathOf(const FoundItem& item) { return ondrevo::test::PathBelowSource(item); }

    // Run never clears these vectors, so a test that runs more than once clears m_items first.
    std::vector<int32_t> m_stages;
    std::vector<FoundItem> m_items;
};

// Deleted short names lose their first character on disk, so every path component is compared
// from its second character on; short names come back in upper case.
bool SamePathButFirstLetters(const std::wstring& found, const std::string& manifestPath)
{
    // Manifest paths use '/' and found paths use '\\', so the separators are converted before
    // comparing.
    std::wstring expected = ondrevo::Utf8ToWide(manifestPath);
    for (wchar_t& c : expected)
        if (c == L'/')
            c = L'\\';
    if (found.size() != expected.size())
        return false;
    // The comparison ignores case, and a mismatch is forgiven only at the first character of a
    // component. For example, found "DIR\\_ILE" matches manifest "DIR/FILE" because index 4
    // follows a backslash, but "_IR\\FILE" against "DIR/FILX" fails at the last character.
    for (size_t i = 0; i < found.size(); ++i)
        if (std::towupper(found[i]) != std::towupper(expected[i]) && (i == 0 || expected[i - 1] != L'\\'))
            return false;
    return true;
}

TEST_F(FastSearchTest, ReportsEveryDeletedItemOfTheFixtures)
{
    for (const auto& [image, kind] :
         {std::pair{"fat32", FileSystemKind::FAT32}, std::pair{"fat16", FileSystemKind::FAT16}}) {
        SCOPED_TRACE(image);
        m_selection.SelectedLogicalDisks.clear();
        m_items.clear();
        if (!Select(image, kind))
            GTEST_SKIP() << "fixture image missing";
        Run();
        // Every reported folder path must begin with the image's source prefix, for example
        // "fat32.img:\\"; rfind with position 0 tests for that prefix.
        const std::wstring source = ondrevo::Utf8ToWide(std::string(image) + ".img:\\");
        for (const FoundItem& item : m_items) {
            EXPECT_TRUE(item.Deleted) << ondrevo::WideToUtf8(PathOf(item));
            EXPECT_EQ(item.FolderPath.Text().rfind(source, 0), 0u);
            EXPECT_EQ(item.TimeFormat, kind);
            // The items belong to the source that Select registered last.
            EXPECT_EQ(item.SourceIndex, static_cast<int32_t>(m_sources.Count()) - 1);
        }
        size_t deletedRows = 0;
        for (const ManifestEntry& row : ondrevo::test::ReadManifest(image)) {
            if (!row.deleted || (row.kind != "file" && row.kind != "folder"))
                continue;
            ++deletedRows;
            SCOPED_TRACE(row.path);
            // If several items match a row, the last one wins. A row with no match fails through
            // ASSERT and ends the test.
            const FoundItem* found = nullptr;
            for (const FoundItem& item : m_items)
                if (SamePathButFirstLetters(PathOf(item), row.path))
                    found = &item;
            ASSERT_NE(found, nullptr);
            if (row.kind == "folder") {
                EXPECT_EQ(found->ItemKind, FoundItemKind::Folder);
                EXPECT_EQ(found->Status, RecoveryStatus::Unknown);
                continue;
            }
            EXPECT_EQ(found->ItemKind, FoundItemKind::File);
            EXPECT_EQ(found->Size, row.size);
            // Deleted last, so nothing reused their clusters.
            if (row.tags.empty() || row.HasTag("short-name") || row.HasTag("long-name")) {
                EXPECT_EQ(found->Status, RecoveryStatus::VeryGood);
            }
        }
        // Equal counts mean nothing was reported beyond the deleted file and folder rows.
        EXPECT_EQ(m_items.size(), deletedRows);
        EXPECT_EQ(m_engine.Progress.Percent.load(), 100.0);
        EXPECT_NE(std::find(m_stages.begin(), m_stages.end(), StageRunningCode(SearchStage::FatDiskScan)),
                  m_stages.end());
    }
}

// On the FAT16 fixture FRAG.BIN took the clusters of the deleted P2.BIN and P4.BIN.
TEST_F(FastSearchTest, ReusedClustersRateOverwrittenAndTheSkipPreferencesDropThem)
{
    if (!Select("fat16", FileSystemKind::FAT16))
        GTEST_SKIP() << "fixture image missing";
    Run();
    std::vector<std::wstring> overwritten;
    for (const FoundItem& item : m_items)
        if (item.Status == RecoveryStatus::Overwritten)
            overwritten.push_back(item.Name);
    // The deleted short names lost their first letter, so P2.BIN and P4.BIN come back as _2.BIN
    // and _4.BIN.
    EXPECT_EQ(overwritten, (std::vector<std::wstring>{L"_2.BIN", L"_4.BIN"}));
    const size_t all = m_items.size();
    for (const wchar_t* preference :
         {L"Skip overwritten files", L"Skip files with overwritten first cluster"}) {
        // Both preferences are reset first so that only one is active per run. Each one must then
        // drop exactly the two overwritten items.
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(preference, 1);
        m_items.clear();
        Run();
        EXPECT_EQ(m_items.size(), all - overwritten.size());
        for (const FoundItem& item : m_items)
            EXPECT_NE(item.Status, RecoveryStatus::Overwritten);
    }
}

TEST_F(FastSearchTest, ACancelledSearchReportsNothing)
{
    if (!Select("fat32", FileSystemKind::FAT32) || !Select("ntfs", FileSystemKind::NTFS))
        GTEST_SKIP() << "fixture image missing";
    // Because the flag is set before Run, the search stops before it reports any item.
    m_engine.Progress.CancelFlag = 1;
    Run();
    EXPECT_TRUE(m_items.empty());
}

TEST_F(FastSearchTest, ReportsEveryDeletedNtfsItemWithItsPathAndRating)
{
    if (!Select("ntfs", FileSystemKind::NTFS))
        GTEST_SKIP() << "fixture image missing";
    Run();
    size_t deletedRows = 0;
    for (const ManifestEntry& row : ondrevo::test::ReadManifest("ntfs")) {
        if (!row.deleted || (row.kind != "file" && row.kind != "folder"))
            continue;
        ++deletedRows;
        SCOPED_TRACE(row.path);
        std::wstring expected = ondrevo::Utf8ToWide(row.path);
        std::replace(expected.begin(), expected.end(), L'/', L'\\');
        const auto found = std::find_if(m_items.begin(), m_items.end(),
                                        [&](const FoundItem& item) { return PathOf(item) == expected; });
        ASSERT_NE(found, m_items.end());
        EXPECT_TRUE(found->Deleted);
        // A record number of 0 would mean the item was not tied to an MFT record.
        EXPECT_NE(found->MftRecord, 0u);
        EXPECT_EQ(found->TimeFormat, FileSystemKind::NTFS);
        EXPECT_NE(found->Modified, 0u);
        if (row.kind == "folder") {
            EXPECT_EQ(found->ItemKind, FoundItemKind::Folder);
            EXPECT_EQ(found->Status, RecoveryStatus::Unknown);
            continue;
        }
        EXPECT_EQ(found->ItemKind, FoundItemKind::File);
        EXPECT_EQ(found->Size, row.size);
        // Deleted last, so their clusters are still free; resident data is always whole.
        EXPECT_EQ(found->Status, RecoveryStatus::VeryGood);
    }
    EXPECT_EQ(m_items.size(), deletedRows);
    EXPECT_NE(std::find(m_stages.begin(), m_stages.end(), StageRunningCode(SearchStage::NtfsDiskScan)),
              m_stages.end());
    // Scanned equal to count shows that the MFT walk reached its last entry.
    EXPECT_EQ(m_engine.Progress.MftEntriesScanned.load(), m_engine.Progress.MftEntryCount.load());
}

} // namespace
