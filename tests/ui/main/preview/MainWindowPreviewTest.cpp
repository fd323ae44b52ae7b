// The preview in the main window: selecting files of a real search in the result list reads them on
// the reader thread and shows them; quick selections show the last; closing during reads is safe.
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "../MainWindowParts.h"
#include "../results/ResultsWindowFixture.h"
#include "engine/SearchEngine.h"
#include "foundation/RegistrySettings.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"
#include "support/ThreadEndLatch.h"
#include "support/ui/Eventually.h"
#include "ui/main/MainDlg.h"
#include "ui/main/preview/FileDataPreview.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/PreviewHexPage.h"
#include "ui/main/preview/PreviewPropertySheet.h"

namespace fs = std::filesystem;

namespace {

// Reads that last until they are cancelled, counted.
struct EndlessReads
{
    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    ondrevo::test::ThreadEndLatch threadsEnded;

    FileDataResult Read(const FileDataRequest&, const std::atomic<int32_t>& cancel, FileDataProgress*)
    {
        threadsEnded.Arm();
        ++calls;
        ++running;
        while (cancel == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --running;
        return {};
    }
};

class MainWindowPreviewTest : public ResultsWindowTest
{
protected:
    MainWindowPreviewTest()
        : m_dir(ondrevo::test::BuildScratchDir() / ("main-preview-" + std::to_string(::getpid()))),
          m_settings((fs::create_directories(m_dir), m_dir / "settings.xml"))
    {
        m_settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    }
    ~MainWindowPreviewTest() override { fs::remove_all(m_dir); }

    // The deleted files of the FAT16 fixture, their sources in the program's list of scanned sources.
    std::vector<FoundItem> DeletedFiles()
    {
        const fs::path image = ondrevo::test::FixtureImage("fat16");
        if (image.empty())
            return {};
        SearchSelection selection;
        selection.SelectedLogicalDisks.push_back(preview_fixtures::VolumeImage(image, FileSystemKind::FAT16));
        ResultSetList runs;
        CSearchEngine engine(selection, runs, theScannedSourceList, m_settings);
        std::vector<FoundItem> items;
        engine.Run([](SearchProgress*) {},
                   [&](ResultSet*, FoundItem* item) {
                       if (item && !item->IsFolder && item->Size > 0)
                           items.push_back(*item);
                   });
        return items;
    }

    std::unique_ptr<CMainDlg> MakeWindow(CFileDataReader::ReadFunction read = ReadFileData)
    {
        WizardLaunchers launchers;
        launchers.RunSearchWizard = [](QWidget*) {};
        launchers.RunUndeleteWizard = [](QWidget*) {};
        auto window = std::make_unique<CMainDlg>(launchers, m_windowRuns, m_settings);
        window->InstallPreview(*m_results, std::move(read));
        return window;
    }

    // Shows every file of the run in the list.
    void ShowAllFiles()
    {
        ResultTreeEntry* root = m_results->FoldersTree().Top()->Children[0].get();
        Select(m_results->FoldersPage(), root->Children[0].get());
        m_results->RefillListFromTree(TreeRole::Folders, root->Children[0].get());
    }

    void SelectRow(int row) { m_results->List()->setCurrentIndex(m_results->ListModel()->index(row, 0)); }

    fs::path m_dir;
    CRegistrySettings m_settings;
    ResultSetList m_windowRuns;
};

TEST_F(MainWindowPreviewTest, SelectedFilesAreReadAndShown)
{
    const std::vector<FoundItem> files = DeletedFiles();
    if (files.empty())
        GTEST_SKIP() << "fixture image missing";
    Report(files);
    std::unique_ptr<CMainDlg> window = MakeWindow();
    ASSERT_NE(PreviewOf(*window).Sheet(), nullptr);
    EXPECT_EQ(window->PreviewSheet(), PreviewOf(*window).Sheet());
    ShowAllFiles();
    const int rows = m_results->ListModel()->rowCount();
    ASSERT_GE(rows, 3);
    const auto sizeOf = [&](int row) {
        return static_cast<int32_t>(m_results->ListModel()->ItemAt(row)->Size);
    };
    // The hex page tells the files apart by their length: the preview of an earlier selection may
    // still arrive after the next one.
    ASSERT_NE(sizeOf(0), sizeOf(1));
    ASSERT_NE(sizeOf(1), sizeOf(2));
    for (int row : {1, 2}) {
        SelectRow(row);
        EXPECT_FALSE(window->isEnabled()) << "no input from the selection on";
        EXPECT_TRUE(ondrevo::test::Eventually([&] {
            return !PreviewOf(*window).Reader()->IsLoading() &&
                   PreviewOf(*window).Sheet()->HexPage()->Data().Length == sizeOf(row);
        })) << row
            << ": " << PreviewOf(*window).Sheet()->HexPage()->Data().Length << " bytes shown";
    }
    EXPECT_TRUE(window->isEnabled()) << "the window takes input again once the file is shown";

    // Quick selections: the last one is what stays on the hex page.
    for (int row = 0; row < rows; ++row)
        SelectRow(row);
    const FoundItem* last = m_results->ListModel()->ItemAt(rows - 1);
    EXPECT_TRUE(ondrevo::test::Eventually([&] {
        return !PreviewOf(*window).Reader()->IsLoading() &&
               PreviewOf(*window).Sheet()->HexPage()->Data().Length == static_cast<int32_t>(last->Size);
    }));
}

TEST_F(MainWindowPreviewTest, ClosingWhileReadingIsSafe)
{
    const std::vector<FoundItem> files = DeletedFiles();
    if (files.empty())
        GTEST_SKIP() << "fixture image missing";
    Report(files);
    EndlessReads reads;
    std::unique_ptr<CMainDlg> window =
        MakeWindow([&reads](const FileDataRequest& request, const std::atomic<int32_t>& cancel,
                            FileDataProgress* progress) { return reads.Read(request, cancel, progress); });
    ShowAllFiles();
    for (int row = 0; row < m_results->ListModel()->rowCount(); ++row)
        SelectRow(row);
    ASSERT_TRUE(ondrevo::test::Eventually([&] { return reads.running == 1; })) << "a read runs at the close";
    window.reset();
    // The close cancelled the read and waited for it: no read outlives the window.
    EXPECT_EQ(reads.running, 0);
    EXPECT_TRUE(reads.threadsEnded.Wait()) << "the reader thread ended";
    // Selections after the window went start nothing.
    const int calls = reads.calls;
    SelectRow(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(reads.calls, calls);
}

} // namespace
