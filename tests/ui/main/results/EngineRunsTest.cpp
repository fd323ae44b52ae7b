#include "RealSearchFixture.h"

#include <filesystem>
#include <thread>
#include <unistd.h>

#include "disk/LogicalDriveList.h"
#include "engine/FoundItemIntake.h"
#include "engine/SearchEngine.h"
#include "engine/SearchSelectionFolders.h"
#include "foundation/RegistrySettings.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"
#include "support/ui/Eventually.h"

namespace fs = std::filesystem;

namespace {

// Real searches of the fixture images by the engine on a worker thread, reported to the window's
// results as the search wizard reports them: the run's start at once, found items by count as they
// come, the end once the engine returns.
class EngineRunsTest : public RealSearchResultsTest
{
protected:
    EngineRunsTest() : RealSearchResultsTest("results-engine")
    {
        const auto fat = ondrevo::test::FixtureImage("bins-fat32");
        const auto ntfs = ondrevo::test::FixtureImage("bins-ntfs");
        ::setenv("ONDREVO_DRIVE_MAP", ("C=" + fat.string() + ";D=" + ntfs.string()).c_str(), 1);
    }
    ~EngineRunsTest() override { ::unsetenv("ONDREVO_DRIVE_MAP"); }

    void SetUp() override
    {
        // The window's trees name sources from this engine's list.
        CMainResults::Environment environment = TestEnvironment();
        environment.Texts.SourceName = [this](int32_t index) {
            DiskSource source;
            return m_sources.Get(index, source) ? GetDiskSourceDisplayName(source) : std::wstring();
        };
        Install(std::move(environment));
    }

    // What the trees and counters must agree with: the run's files.
    void ExpectRunTakenIn(const ResultSet& run, size_t rootIndex)
    {
        int32_t files = 0;
        for (size_t i = 0; i < run.Count(); ++i)
            files += run.At(i).IsFolder ? 0 : 1;
        ResultTreeEntry* folders = m_results->FoldersTree().Top()->Children[rootIndex].get();
        ResultTreeEntry* types = m_results->FileTypesTree().Top()->Children[rootIndex].get();
        size_t inFolders = 0, inTypes = 0;
        ResultTree::ForEachBelow(
            folders, [&](const ResultTreeEntry& e) { inFolders += e.Node ? e.Node->Files.size() : 0; });
        ResultTree::ForEachBelow(
            types, [&](const ResultTreeEntry& e) { inTypes += e.Node ? e.Node->Files.size() : 0; });
        EXPECT_EQ(inFolders, static_cast<size_t>(files));
        EXPECT_EQ(inTypes, static_cast<size_t>(files));
        ASSERT_GT(files, 0);
        // Sources are expanded and every group shows its count.
        EXPECT_TRUE(m_results->FoldersPage()->TreeView()->isExpanded(
            m_results->FoldersPage()->Model()->IndexOf(folders->Children[0].get())));
        for (const auto& group : types->Children)
            EXPECT_TRUE(group->Text.ends_with(L"(" + std::to_wstring(group->Node->Files.size()) + L")"));
        ExpectTreeInvariant(m_results->FoldersTree());
        ExpectTreeInvariant(m_results->FileTypesTree());
        // The biggest group lists every column of a file.
        ResultTreeEntry* biggest = types->Children[0].get();
        for (const auto& group : types->Children)
            if (group->Node->Files.size() > biggest->Node->Files.size())
                biggest = group.get();
        Select(m_results->FileTypesPage(), biggest);
        ASSERT_EQ(m_results->ListModel()->rowCount(), static_cast<int>(biggest->Node->Files.size()));
        for (int column = 0; column < 5; ++column)
            EXPECT_FALSE(m_results->ListModel()->index(0, column).data().toString().isEmpty()) << column;
    }
};

TEST_F(EngineRunsTest, FastCompleteAndRecycleBinSearchesOfTheFixtures)
{
    if (!SelectVolume("ntfs", FileSystemKind::NTFS))
        GTEST_SKIP() << "fixture images missing";
    auto ntfs = Search();
    ASSERT_TRUE(ntfs);
    ExpectRunTakenIn(*ntfs, 0);
    const int32_t afterNtfs = m_counters.DeletedCount;
    EXPECT_EQ(m_results->StatusCounterText(1).section(' ', 1, 1).toInt(), afterNtfs);

    ASSERT_TRUE(SelectVolume("fat32", FileSystemKind::FAT32));
    auto fat = Search();
    ExpectRunTakenIn(*fat, 1);

    const fs::path disk = ondrevo::test::FixtureImage("physical");
    ASSERT_FALSE(disk.empty());
    m_selection = {};
    m_selection.CurrentSearchMethod = SearchMethod::Complete;
    PhysicalDiskEntry entry;
    entry.Kind = DiskSourceKind::PhysicalDiskImage;
    entry.Size = fs::file_size(disk);
    entry.ImagePath = disk.wstring();
    m_selection.SelectedPhysicalDisks.push_back(entry);
    auto complete = Search();
    ExpectRunTakenIn(*complete, 2);
    // The whole disk's volumes are sources of their own, lost files below "[Lost Files]".
    ResultTreeEntry* completeRoot = m_results->FoldersTree().Top()->Children[2].get();
    EXPECT_GE(completeRoot->Children.size(), 2u);
    bool lostFiles = false;
    ResultTree::ForEachBelow(completeRoot, [&](const ResultTreeEntry& e) {
        lostFiles = lostFiles || (e.Text == L"[Lost Files]" && e.Image == FoldersImageLostFiles);
    });
    EXPECT_TRUE(lostFiles);

    m_selection = {};
    m_selection.CurrentSearchMethod = SearchMethod::RecycleBin;
    std::vector<LogicalDriveInfo> drives(2);
    drives[0] = {'C', L"BINS32", 3, FileSystemKind::FAT32, 34u << 20, true};
    drives[1] = {'D', L"BINSNTFS", 3, FileSystemKind::NTFS, 12u << 20, true};
    SelectRecycleBinFolders(m_selection, drives);
    auto bins = Search();
    ExpectRunTakenIn(*bins, 3);
    Grab("results-engine-runs");

    // Checking the whole Complete Search run from its File Types root selects exactly its files.
    const ResultCounters before = m_counters;
    ASSERT_TRUE(
        m_results->StartCheckTreeItems(TreeRole::Types, m_results->FileTypesTree().Top()->Children[2].get()));
    ASSERT_TRUE(ondrevo::test::Eventually([&] { return !m_results->IsCheckBusy(); }));
    int32_t completeFiles = 0;
    for (size_t i = 0; i < complete->Count(); ++i)
        completeFiles += complete->At(i).IsFolder ? 0 : 1;
    EXPECT_EQ(m_counters.ToUndeleteCount, completeFiles);
    EXPECT_EQ(completeRoot->State, CheckChecked);
    EXPECT_EQ(m_results->FoldersTree().Top()->Children[0]->State, CheckUnchecked);
    EXPECT_EQ(before.DeletedCount, m_counters.DeletedCount);
}

} // namespace
