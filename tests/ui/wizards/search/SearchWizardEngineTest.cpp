// Every road through the search wizard with the program's engine on fixture images mapped to
// drive letters and disk numbers, each ending with the run handed to the main window.
#include "../support/WizardTestSupport.h"
#include "engine/SearchEngine.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "platform/DeviceFile.h"
#include "support/ExternalTool.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"
#include "support/ui/Eventually.h"
#include "support/ui/ScriptedDesktop.h"
#include "ui/wizards/disks/DiskSelectionPage.h"
#include "ui/wizards/search/DiskAndFoldersSelectionPage.h"
#include "ui/wizards/search/SearchPage.h"
#include "ui/wizards/search/SearchResultsPage.h"
#include "ui/wizards/search/SearchTypePage.h"
#include "ui/wizards/search/SearchWizardDlg.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace {

class SearchWizardEngine : public testing::Test
{
protected:
    void SetUp() override
    {
        LoadEnglishOnce();
        fat16 = ondrevo::test::FixtureImage("fat16");
        ntfs = ondrevo::test::FixtureImage("ntfs");
        physical = ondrevo::test::FixtureImage("physical");
        ASSERT_FALSE(fat16.empty() || ntfs.empty() || physical.empty());
        const std::string map = "C=" + fat16.string() + ";D=" + ntfs.string() + ";#0=" + physical.string();
        setenv("ONDREVO_DRIVE_MAP", map.c_str(), 1);
        wizard = std::make_unique<CSearchWizardDlg>(nullptr, sink);
        wizard->show();
    }
    void TearDown() override
    {
        wizard.reset();
        unsetenv("ONDREVO_DRIVE_MAP");
    }

    // Waits for the wizard to close by itself and gives the names the main window was handed.
    std::set<std::wstring> HandedOverNames()
    {
        EXPECT_TRUE(WaitUntil([&] { return !wizard->isVisible(); }));
        EXPECT_EQ(sink.CountOf("begin"), 1);
        EXPECT_EQ(sink.CountOf("end"), 1);
        std::set<std::wstring> names;
        if (sink.Ended) {
            for (size_t i = 0; i < sink.Ended->Count(); ++i) {
                names.insert(sink.Ended->At(i).Name);
            }
            EXPECT_EQ(sink.FoundCount, static_cast<int64_t>(sink.Ended->Count()));
        }
        return names;
    }
    QTreeWidgetItem* DiskRow(char letter)
    {
        QTreeWidget* disks = wizard->FoldersSelectionPage()->DiskList();
        for (int i = 0; i < disks->topLevelItemCount(); ++i) {
            if (disks->topLevelItem(i)->text(0) == QStringLiteral("%1:").arg(QChar(letter))) {
                return disks->topLevelItem(i);
            }
        }
        return nullptr;
    }
    // A new wizard with the method chosen and D: (the NTFS fixture) selected for it, on the page
    // before the search.
    void ChooseD(SearchMethod method)
    {
        sink = CFakeResultsSink();
        wizard = std::make_unique<CSearchWizardDlg>(nullptr, sink);
        wizard->show();
        wizard->TypePage()->ChooseMethod(method);
        if (method == SearchMethod::Fast) {
            QTreeWidgetItem* d = DiskRow('D');
            ASSERT_NE(d, nullptr);
            d->setCheckState(0, Qt::Checked);
        } else {
            SelectIcon(1);
        }
    }
    void SelectIcon(int data)
    {
        QListWidget* list = wizard->DiskSelectionPage()->DiskList();
        for (int i = 0; i < list->count(); ++i) {
            list->item(i)->setSelected(list->item(i)->data(Qt::UserRole).toInt() == data);
        }
    }

    std::filesystem::path fat16, ntfs, physical;
    CScriptedDesktop desktop;
    CFakeResultsSink sink;
    std::unique_ptr<CSearchWizardDlg> wizard;
};

TEST_F(SearchWizardEngine, FastSearchOfAChosenDisk)
{
    wizard->TypePage()->ChooseMethod(SearchMethod::Fast);
    ASSERT_EQ(wizard->GetActivePage(), wizard->FoldersSelectionPage());
    QTreeWidgetItem* c = DiskRow('C');
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text(2), "FAT16");
    EXPECT_EQ(c->text(3), "16 MB");
    c->setCheckState(0, Qt::Checked);
    wizard->OnNext();
    const std::set<std::wstring> names = HandedOverNames();
    EXPECT_TRUE(names.count(L"Deleted long name document.txt"));
    EXPECT_TRUE(names.count(L"removed inside sub.txt"));
}

TEST_F(SearchWizardEngine, FastSearchOfAChosenFolder)
{
    wizard->TypePage()->ChooseMethod(SearchMethod::Fast);
    auto* page = wizard->FoldersSelectionPage();
    page->MapFolder = [](const std::string& folder) -> std::optional<std::wstring> {
        return folder == "/media/fat16/SUB" ? std::optional<std::wstring>(L"C:\\SUB") : std::nullopt;
    };
    desktop.PathAnswers = {"/media/elsewhere", "/media/fat16/SUB", "/media/fat16/SUB"};
    desktop.MessageAnswers = {MessageAnswer::Ok};
    page->BrowseForFolder();
    ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_EQ(desktop.Calls.back().Text,
              "You have selected an invalid folder. Please select a folder on one of the listed disks.");
    page->BrowseForFolder();
    page->BrowseForFolder();
    QTreeWidget* folders = page->FolderList();
    // Recycle Bin, the folder once, the add row.
    ASSERT_EQ(folders->topLevelItemCount(), 3);
    EXPECT_EQ(folders->topLevelItem(1)->text(0), "C:\\SUB");
    folders->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    wizard->OnNext();
    const std::set<std::wstring> names = HandedOverNames();
    EXPECT_TRUE(names.count(L"removed inside sub.txt"));
    EXPECT_FALSE(names.count(L"Deleted long name document.txt"));
}

TEST_F(SearchWizardEngine, RecycleBinAndTemporaryInternetFilesLinksStartTheSearchAtOnce)
{
    for (SearchMethod method : {SearchMethod::RecycleBin, SearchMethod::TemporaryInternetFiles}) {
        sink = CFakeResultsSink();
        wizard = std::make_unique<CSearchWizardDlg>(nullptr, sink);
        wizard->show();
        wizard->TypePage()->ChooseMethod(method);
        EXPECT_EQ(wizard->GetActivePage(), wizard->RunningSearchPage());
        EXPECT_FALSE(wizard->BackButton()->isEnabled());
        HandedOverNames();
    }
}

TEST_F(SearchWizardEngine, CompleteSearchOfALogicalDisk)
{
    wizard->TypePage()->ChooseMethod(SearchMethod::Complete);
    ASSERT_EQ(wizard->GetActivePage(), wizard->DiskSelectionPage());
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    QListWidget* list = wizard->DiskSelectionPage()->DiskList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Logical disk (C:)\n[16 MB]");
    SelectIcon(0);
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    wizard->OnNext();
    const std::set<std::wstring> names = HandedOverNames();
    EXPECT_TRUE(names.count(L"removed inside sub.txt"));
}

TEST_F(SearchWizardEngine, CompleteSearchOfAWholeDisk)
{
    wizard->TypePage()->ChooseMethod(SearchMethod::Complete);
    CSWDiskSelectionPage* page = wizard->DiskSelectionPage();
    page->OnToggleDiskMode();
    EXPECT_EQ(page->ModeLabel()->text(), "Physical disks:");
    ASSERT_EQ(page->DiskList()->count(), 1);
    EXPECT_EQ(page->DiskList()->item(0)->text(), "Physical disk 0\n[160 MB]");
    SelectIcon(0);
    wizard->OnNext();
    EXPECT_FALSE(HandedOverNames().empty());
}

TEST_F(SearchWizardEngine, OpeningImagesFromTheDiskPage)
{
    for (const auto& image : {fat16, physical}) {
        SCOPED_TRACE(image.string());
        sink = CFakeResultsSink();
        wizard = std::make_unique<CSearchWizardDlg>(nullptr, sink);
        wizard->show();
        wizard->TypePage()->ChooseMethod(SearchMethod::Complete);
        desktop.PathAnswers = {QString::fromStdString(image.string())};
        EXPECT_EQ(wizard->DiskSelectionPage()->OnOpenDiskImage(), 0);
        EXPECT_EQ(wizard->GetActivePage(), wizard->RunningSearchPage());
        EXPECT_FALSE(HandedOverNames().empty());
    }
}

TEST_F(SearchWizardEngine, BackCloseAndEscDuringALongCompleteSearch)
{
    // A large, empty FAT32 volume: its Complete Search reads for many seconds.
    const auto large = PrivateScratchFolder("large-volume") / "large-fat32.img";
    {
        std::ofstream{large};
        std::filesystem::resize_file(large, 4ULL << 30);
        ASSERT_TRUE(ondrevo::test::RunTool({"mkfs.fat", "-F", "32", large.string()}));
    }
    setenv("ONDREVO_DRIVE_MAP", ("E=" + large.string()).c_str(), 1);
    for (const char* road : {"back", "close", "esc"}) {
        SCOPED_TRACE(road);
        CDebugLog log;
        sink = CFakeResultsSink();
        wizard = std::make_unique<CSearchWizardDlg>(nullptr, sink);
        wizard->show();
        wizard->TypePage()->ChooseMethod(SearchMethod::Complete);
        SelectIcon(0);
        wizard->OnNext();
        ASSERT_TRUE(WaitUntil([&] { return sink.CountOf("begin") == 1; }));
        const auto stoppedInTime = [&] {
            EXPECT_NE(log.Text().find("Scanning thread stopped"), std::string::npos);
        };
        if (std::string(road) == "back") {
            wizard->OnBack();
            stoppedInTime();
            EXPECT_EQ(wizard->GetActivePage(), wizard->DiskSelectionPage());
            EXPECT_EQ(sink.Calls, (std::vector<std::string>{"begin", "cancelled"}));
            continue;
        }
        if (std::string(road) == "close") {
            desktop.MessageAnswers = {MessageAnswer::Yes};
            wizard->OnCloseButton();
        } else {
            wizard->reject();
        }
        HandedOverNames();
        stoppedInTime();
    }
    std::filesystem::remove(large);
}

TEST_F(SearchWizardEngine, CloseDuringTheRawPassOfAWholeDiskHandsOverTheFilesFoundSoFar)
{
    // A whole disk far larger than the pass gets through before the stop, its pictures in the
    // first sectors and a hole of the build disk after them.
    const auto fixture = ondrevo::test::FixtureImage("physical-novolume");
    ASSERT_FALSE(fixture.empty());
    const auto large = PrivateScratchFolder("large-disk") / "large-disk.img";
    std::filesystem::remove(large);
    std::filesystem::copy_file(fixture, large);
    std::filesystem::resize_file(large, 16ULL << 30);
    setenv("ONDREVO_DRIVE_MAP", ("#0=" + large.string()).c_str(), 1);
    sink = CFakeResultsSink();
    wizard = std::make_unique<CSearchWizardDlg>(nullptr, sink);
    wizard->show();
    wizard->TypePage()->ChooseMethod(SearchMethod::Complete);
    wizard->DiskSelectionPage()->OnToggleDiskMode();
    SelectIcon(0);
    wizard->OnNext();
    // The page counts a found file before Close is asked.
    QTreeWidget* rows = wizard->RunningSearchPage()->StageList();
    ASSERT_TRUE(WaitUntil([&] {
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            if (rows->topLevelItem(i)->text(0).startsWith("Deleted files found") &&
                rows->topLevelItem(i)->text(1) != "0")
                return true;
        return false;
    }));
    desktop.MessageAnswers = {MessageAnswer::Yes};
    wizard->OnCloseButton();
    const std::set<std::wstring> names = HandedOverNames();
    EXPECT_TRUE(names.count(L"[Lost Files]"));
    EXPECT_TRUE(names.count(L"file000001.jpg"));
    std::filesystem::remove(large);
}

// Each read answered late, as a slow disk answers: the volume's reading threads are still at work
// when the stop comes.
uint64_t ReadAnsweredLate(int, uint64_t, uint64_t count)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return count;
}

// Close during the walk of the volume's file table hands over the files that walk found, whether
// the Fast Search or the Complete Search walks it (the Complete Search reads the volume beside it).
TEST_F(SearchWizardEngine, CloseDuringTheWalkOfTheFileTableHandsOverTheFilesFoundSoFar)
{
    for (const SearchMethod method : {SearchMethod::Fast, SearchMethod::Complete}) {
        SCOPED_TRACE(method == SearchMethod::Fast ? "Fast Search" : "Complete Search");
        ASSERT_NO_FATAL_FAILURE(ChooseD(method));
        // The walk holds, once it has found a few deleted files, until the stop reaches it.
        std::atomic<uint32_t> foundInTheWalk{0};
        theSearchEngine.WalkStepTaken = [&foundInTheWalk](uint64_t) {
            SearchProgress& progress = theSearchEngine.Progress;
            if (foundInTheWalk != 0 || progress.FilesFound < 3)
                return;
            foundInTheWalk = progress.FilesFound.load();
            for (int waited = 0; !progress.IsCancelled() && waited < 20000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        ondrevo::platform::SetReadFilter(&ReadAnsweredLate);
        wizard->OnNext();
        const bool inTheWalk = WaitUntil([&] { return foundInTheWalk != 0; });
        if (inTheWalk) {
            desktop.MessageAnswers = {MessageAnswer::Yes};
            wizard->OnCloseButton();
        }
        HandedOverNames();
        ondrevo::platform::SetReadFilter(nullptr);
        theSearchEngine.WalkStepTaken = nullptr;
        ASSERT_TRUE(inTheWalk);
        ASSERT_NE(sink.Ended, nullptr);
        size_t files = 0;
        for (size_t i = 0; i < sink.Ended->Count(); ++i)
            files += sink.Ended->At(i).IsFolder ? 0 : 1;
        EXPECT_GE(files, foundInTheWalk.load());
        wizard.reset();
    }
}

// The files a search found before its stop, by their paths.
std::set<std::wstring> PathsOf(const ResultSet& set)
{
    std::set<std::wstring> paths;
    for (size_t i = 0; i < set.Count(); ++i)
        paths.insert(set.At(i).FolderPath + set.At(i).Name);
    return paths;
}

// How the stop is asked for while the search page is shown.
enum class StopRoad { CloseButton, Esc, CloseBox };

void AskStop(CSearchWizardDlg& wizard, CScriptedDesktop& desktop, StopRoad road)
{
    switch (road) {
    case StopRoad::CloseButton:
        desktop.MessageAnswers = {MessageAnswer::Yes};
        wizard.OnCloseButton();
        break;
    case StopRoad::Esc:
        wizard.reject();
        break;
    case StopRoad::CloseBox:
        wizard.close();
        break;
    }
}

// What the typing threads of a walk began to type; each typing holds until released, as a read of
// a failing disk holds it.
class CHeldTyping
{
public:
    CHeldTyping()
    {
        theSettings.GetDword(kSearchPreferences, kDetermineTypes, m_determinedTypes);
        theSettings.SetDword(kSearchPreferences, kDetermineTypes, 1, false);
        theSearchEngine.TypingThreads = 2;
        // A log left in debug mode by another test types on the walk's own thread.
        if (theLog.IsDebugMode())
            theLog.SetMode(Overwrite);
        theSearchEngine.ItemTypingStarts = [this](const FoundItem& item) {
            std::unique_lock<std::mutex> hold(m_lock);
            m_begun.insert(item.FolderPath + item.Name);
            // The stop flag is no signal of its own: it is looked at now and then.
            while (!m_released && !(m_untilStop && theSearchEngine.Progress.IsCancelled()))
                m_changed.wait_for(hold, std::chrono::milliseconds(5));
        };
    }
    ~CHeldTyping()
    {
        Release();
        theSearchEngine.TypingThreads = -1;
        theSettings.SetDword(kSearchPreferences, kDetermineTypes, m_determinedTypes, false);
    }
    // Each typing holds only until the search is stopped.
    void UntilStop()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_untilStop = true;
    }
    std::set<std::wstring> Begun()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_begun;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    static constexpr const wchar_t* kSearchPreferences = L"Options\\Preferences\\Search";
    static constexpr const wchar_t* kDetermineTypes = L"Determine files types";

    uint32_t m_determinedTypes = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<std::wstring> m_begun;
    bool m_released = false;
    bool m_untilStop = false;
};

// The typing goes on and the engine's run ends (it may outlive the wizard that the stop protocol let
// close); then the hooks a test set are cleared.
void WaitForTheEngine(const std::shared_ptr<const CWorkerState>& scanning,
                      std::unique_ptr<CHeldTyping>& typing)
{
    typing->Release();
    EXPECT_TRUE(WaitUntil([&] { return !scanning || scanning->HasEnded(); }));
    theSearchEngine.ItemTypingStarts = nullptr;
    theSearchEngine.WalkStepTaken = nullptr;
    typing.reset();
}

// A stop while the walk's typing threads hold the files they type (a failing disk answers each read
// only after seconds) hands over every file found before it: those held are shown by their names.
// The wizard closes all the same, while the typing still holds.
TEST_F(SearchWizardEngine, AStopWhileTheTypingOfFoundFilesHoldsHandsThemOver)
{
    const std::pair<SearchMethod, StopRoad> cases[] = {{SearchMethod::Complete, StopRoad::CloseButton},
                                                       {SearchMethod::Complete, StopRoad::Esc},
                                                       {SearchMethod::Complete, StopRoad::CloseBox},
                                                       {SearchMethod::Fast, StopRoad::CloseButton}};
    for (const auto& [method, road] : cases) {
        SCOPED_TRACE((method == SearchMethod::Fast ? "Fast, road " : "Complete, road ") +
                     std::to_string(static_cast<int>(road)));
        ASSERT_NO_FATAL_FAILURE(ChooseD(method));
        auto typing = std::make_unique<CHeldTyping>();
        wizard->OnNext();
        const std::shared_ptr<const CWorkerState> scanning = wizard->RunningSearchPage()->ScanningState();
        const bool typingHeld = WaitUntil([&] { return !typing->Begun().empty(); });
        if (typingHeld)
            AskStop(*wizard, desktop, road);
        HandedOverNames();
        const std::set<std::wstring> held = typing->Begun();
        WaitForTheEngine(scanning, typing);
        ASSERT_TRUE(typingHeld);
        ASSERT_NE(sink.Ended, nullptr);
        const std::set<std::wstring> shown = PathsOf(*sink.Ended);
        for (const std::wstring& path : held)
            EXPECT_EQ(shown.count(path), 1u)
                << "held for typing, not handed over: " << QString::fromStdWString(path).toStdString();
        wizard.reset();
    }
}

// The walk holds at its last record, its files held for typing, past the stop protocol's wait and
// until the results page shows: the files it reports then, left by the protocol as it is, are handed
// over too, as many as the finished walk shows.
TEST_F(SearchWizardEngine, FilesAScanningThreadLeftByTheStopReportsBeforeTheHandOverAreHandedOver)
{
    ASSERT_NO_FATAL_FAILURE(ChooseD(SearchMethod::Fast));
    wizard->OnNext();
    HandedOverNames();
    ASSERT_NE(sink.Ended, nullptr);
    const std::set<std::wstring> finished = PathsOf(*sink.Ended);
    ASSERT_FALSE(finished.empty());
    for (const SearchMethod method : {SearchMethod::Complete, SearchMethod::Fast}) {
        SCOPED_TRACE(method == SearchMethod::Fast ? "Fast Search" : "Complete Search");
        ASSERT_NO_FATAL_FAILURE(ChooseD(method));
        auto typing = std::make_unique<CHeldTyping>();
        typing->UntilStop();
        std::atomic<bool> walkHeld{false};
        std::atomic<bool> resultsShown{false};
        theSearchEngine.WalkStepTaken = [&walkHeld, &resultsShown](uint64_t step) {
            const uint64_t records = theSearchEngine.Progress.MftEntryCount.load();
            if (walkHeld || records == 0 || step + 1 < records)
                return;
            walkHeld = true;
            const auto bound = std::chrono::steady_clock::now() + ondrevo::test::kHungTestBound;
            while (!resultsShown && std::chrono::steady_clock::now() < bound)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        wizard->OnNext();
        const std::shared_ptr<const CWorkerState> scanning = wizard->RunningSearchPage()->ScanningState();
        const bool held = WaitUntil([&] { return walkHeld.load(); });
        if (held)
            AskStop(*wizard, desktop, StopRoad::CloseButton);
        const bool onResultsPage = WaitUntil(
            [&] { return wizard->GetActivePage() == wizard->SearchResultsPage() || !wizard->isVisible(); });
        // The protocol has left the scanning thread: the walk goes on.
        resultsShown = true;
        HandedOverNames();
        WaitForTheEngine(scanning, typing);
        ASSERT_TRUE(held);
        ASSERT_TRUE(onResultsPage);
        EXPECT_TRUE(scanning->IsAbandoned());
        ASSERT_NE(sink.Ended, nullptr);
        const std::set<std::wstring> shown = PathsOf(*sink.Ended);
        for (const std::wstring& path : finished)
            EXPECT_EQ(shown.count(path), 1u)
                << "found before the stop, not handed over: " << QString::fromStdWString(path).toStdString();
        wizard.reset();
    }
}

} // namespace

namespace {

TEST(SearchWizardDisks, DisksThatDoNotOpenAreLeftOutAndNamedAndTheOthersAreSearched)
{
    LoadEnglishOnce();
    const auto fat16 = ondrevo::test::FixtureImage("fat16");
    const auto noBoot = ondrevo::test::FixtureImage("boot-none");
    ASSERT_FALSE(fat16.empty() || noBoot.empty());
    // C: is gone, D: holds no file system, E: is a good volume.
    setenv("ONDREVO_DRIVE_MAP",
           ("C=/nonexistent/gone.img;D=" + noBoot.string() + ";E=" + fat16.string()).c_str(), 1);
    CScriptedDesktop desktop;
    desktop.MessageAnswers = {MessageAnswer::Ok};
    CFakeResultsSink sink;
    CSearchWizardDlg wizard(nullptr, sink);
    wizard.show();
    wizard.TypePage()->ChooseMethod(SearchMethod::Fast);
    QTreeWidget* disks = wizard.FoldersSelectionPage()->DiskList();
    ASSERT_EQ(disks->topLevelItemCount(), 1);
    EXPECT_EQ(disks->topLevelItem(0)->text(0), "E:");
    // The Fast Search's page names the two left out, as the Complete Search's does.
    ASSERT_EVENTUALLY_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_EQ(desktop.Calls.back().Caption, "Error");
    EXPECT_TRUE(desktop.Calls.back().Text.contains("C=/nonexistent/gone.img\nCould not open the disk image."))
        << desktop.Calls.back().Text.toStdString();
    EXPECT_TRUE(desktop.Calls.back().Text.contains(QString::fromStdString("D=" + noBoot.string())));
    disks->topLevelItem(0)->setCheckState(0, Qt::Checked);
    wizard.OnNext();
    ASSERT_TRUE(WaitUntil([&] { return !wizard.isVisible(); }));
    ASSERT_TRUE(sink.Ended);
    EXPECT_GT(sink.Ended->Count(), 0u);
    unsetenv("ONDREVO_DRIVE_MAP");
}

} // namespace
