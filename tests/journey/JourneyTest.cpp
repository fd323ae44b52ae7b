// The road a person who just lost files takes, through the program's own start-up, windows and
// engine: the search wizard at start, a Fast Search of a FAT32 and an NTFS volume, the results in
// the trees and the list, previews of a picture, a workbook, a document and an archive, a filter
// that narrows the results to one kind of file, files
// ticked in the list and in the tree, the undelete wizard writing them, a Complete Search of a whole
// disk adding a run, and closing. The windows run modally inside one another as in the program, so
// the user's steps come from a timer that acts whenever the window of the next step is up.
#include "../ui/main/MainWindowParts.h"
#include "../ui/main/results/ListHeadings.h"
#include "app/OVQApp.h"
#include "engine/SearchEngine.h"
#include "foundation/RegistrySettings.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/HangReport.h"
#include "support/TestPaths.h"
#include "support/ui/ScriptedDesktop.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/main/MainDlg.h"
#include "ui/main/filter/FilterOptionsDlg.h"
#include "ui/main/filter/FilteringDlg.h"
#include "ui/main/filter/FoldersFilterPage.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/main/models/ResultListModel.h"
#include "ui/main/preview/FileDataPreview.h"
#include "ui/main/preview/PreviewCustomPage.h"
#include "ui/main/preview/PreviewPropertySheet.h"
#include "ui/main/preview/windows/PreviewWindowArchives.h"
#include "ui/main/preview/windows/PreviewWindowImages.h"
#include "ui/main/preview/windows/PreviewWindowTables.h"
#include "ui/main/preview/windows/PreviewWindowTexts.h"
#include "ui/main/results/MainResults.h"
#include "ui/main/results/ResultListView.h"
#include "ui/main/results/ResultTreePage.h"
#include "ui/wizards/disks/DiskSelectionPage.h"
#include "ui/wizards/search/DiskAndFoldersSelectionPage.h"
#include "ui/wizards/search/SearchTypePage.h"
#include "ui/wizards/search/SearchWizardDlg.h"
#include "ui/wizards/undelete/UWFolderSelectionPage.h"
#include "ui/wizards/undelete/UWRecoveryResultPage.h"
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace fs = std::filesystem;

using ondrevo::test::FileBytes;

namespace {

const std::wstring kSettingsPath = L"SOFTWARE\\Kelvarn\\Ondrevo";

// One step of the user: it acts once its window is up (Ready), without waiting for anything itself.
struct Step
{
    std::string Name;
    std::function<bool()> Ready;
    std::function<void()> Act;
};

// The window on top, the one the user's next click lands on.
QWidget* TopWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return OpenMainWindow();
}

// Runs the steps from a timer, in order; a step acts once it is ready and the window on top takes
// input (a click on a window reading a file does nothing). A step not ready in time ends the test
// process with a report, as a hung window would; so does an event loop that hangs itself.
class StepRunner : public QObject
{
public:
    StepRunner(std::vector<Step> steps, std::function<std::vector<ondrevo::test::ReportPart>()> reportParts)
        : m_steps(std::move(steps)),
          m_watchdog("journey", Awaited(0), std::chrono::minutes(3), std::move(reportParts))
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &StepRunner::Tick);
        m_timer.start();
    }
    size_t Done() const { return m_next; }

private:
    std::string Awaited(size_t step) const
    {
        return step < m_steps.size() ? "the step \"" + m_steps[step].Name + "\"" : "the window to close";
    }

    void Tick()
    {
        if (m_busy || m_next >= m_steps.size())
            return;
        Step& step = m_steps[m_next];
        QWidget* top = TopWindow();
        if ((top != nullptr && !top->isEnabled()) || !step.Ready()) {
            m_watchdog.Note(std::string("on top ") + (top ? top->metaObject()->className() : "no window") +
                            ", " + (top && top->isEnabled() ? "taking input" : "taking no input"));
            return;
        }
        m_busy = true;
        SCOPED_TRACE(step.Name);
        step.Act();
        m_busy = false;
        ++m_next;
        m_watchdog.Stepped(Awaited(m_next));
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_busy = false;
    QTimer m_timer;
    ondrevo::test::CHangWatchdog m_watchdog;
};

// With ONDREVO_SCREENSHOTS set to a folder, the windows of the journey are saved there as pictures
// (scripts/screenshots makes the README's pictures so).
void Snapshot(QWidget* window, const char* name)
{
    const char* folder = std::getenv("ONDREVO_SCREENSHOTS");
    if (folder == nullptr || window == nullptr)
        return;
    EXPECT_TRUE(window->grab().save(QString::fromStdString((fs::path(folder) / name).string()), "PNG"))
        << name;
}

template <typename Dialog> Dialog* OpenModal()
{
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The entry of the folders tree with that text, or the one whose files hold a file of that name.
ResultTreeEntry* FindEntry(ResultTreeEntry* entry, const std::wstring& text, bool byFileName)
{
    if (entry->Node) {
        if (!byFileName && entry->Text == text)
            return entry;
        if (byFileName) {
            for (const FileRef& file : entry->Node->Files) {
                if (file.Item().Name == text)
                    return entry;
            }
        }
    }
    for (const auto& child : entry->Children) {
        if (ResultTreeEntry* found = FindEntry(child.get(), text, byFileName))
            return found;
    }
    return nullptr;
}

class Journey : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = ondrevo::test::BuildScratchDir() / ("journey-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "config");
        fs::create_directories(m_dir / "out");
        m_kinds = ondrevo::test::FixtureImage("kinds-fat32");
        m_ntfs = ondrevo::test::FixtureImage("ntfs");
        m_physical = ondrevo::test::FixtureImage("physical");
        ASSERT_FALSE(m_kinds.empty() || m_ntfs.empty() || m_physical.empty());
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        const std::string map =
            "C=" + m_kinds.string() + ";D=" + m_ntfs.string() + ";#0=" + m_physical.string();
        setenv("ONDREVO_DRIVE_MAP", map.c_str(), 1);
        m_store = m_dir / "config" / "Kelvarn" / "Ondrevo.xml";
        // The user turned the log on in an earlier run.
        CRegistrySettings earlier(m_store);
        earlier.Load(kSettingsPath);
        earlier.SetDword(L"Options\\Preferences\\Log File", L"Mode", 1, true);
        earlier.SetString(L"Options\\Preferences\\Log File", L"Name", (m_dir / "ondrevo.log").wstring(),
                          true);
        m_desktop.FreeSpaceAnswer = uint64_t{1} << 40;
    }
    void TearDown() override
    {
        unsetenv("ONDREVO_DRIVE_MAP");
        fs::remove_all(m_dir);
    }

    static CMainDlg& Window() { return *OpenMainWindow(); }
    static CMainResults& Results() { return *Window().Results(); }

    // The list row of a file shown in the list, -1 when it is not there.
    static int ListRow(const std::wstring& name)
    {
        CResultListModel* model = Results().ListModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->ItemAt(row)->Name == name)
                return row;
        }
        return -1;
    }

    // Clicks the folder holding the file in the folders tree, then the file in the list.
    static void ShowFile(const std::wstring& name)
    {
        ResultTreeEntry* folder = FindEntry(Results().FoldersTree().Top(), name, true);
        ASSERT_NE(folder, nullptr);
        CResultTreePage* page = Results().FoldersPage();
        Results().Sheet()->setCurrentWidget(page);
        page->TreeView()->setCurrentIndex(page->Model()->IndexOf(folder));
        const int row = ListRow(name);
        ASSERT_GE(row, 0);
        Results().List()->setCurrentIndex(Results().ListModel()->index(row, 0));
    }

    // The step that previews a file and the one that checks what the preview shows once it is shown.
    template <typename PreviewKind> void Preview(std::vector<Step>& steps, const std::wstring& name)
    {
        const std::string label(name.begin(), name.end());
        steps.push_back({"select " + label, [] { return !PreviewOf(Window()).Reader()->IsLoading(); },
                         [this, name] {
                             m_shown = 0;
                             QObject::connect(
                                 PreviewOf(Window()).Reader(), &CFileDataPreview::PreviewShown,
                                 PreviewOf(Window()).Reader(), [this](int) { ++m_shown; },
                                 Qt::SingleShotConnection);
                             ShowFile(name);
                         }});
        steps.push_back({"preview of " + label,
                         [this] { return m_shown > 0 && !PreviewOf(Window()).Reader()->IsLoading(); },
                         [label] {
                             CPreviewWindow* shown = PreviewOf(Window()).Sheet()->CustomPage()->Window();
                             EXPECT_NE(dynamic_cast<PreviewKind*>(shown), nullptr)
                                 << label << " shown as " << (shown ? typeid(*shown).name() : "nothing");
                             EXPECT_EQ(PreviewOf(Window()).Sheet()->currentWidget(),
                                       PreviewOf(Window()).Sheet()->CustomPage());
                         }});
    }

    fs::path m_dir, m_store, m_kinds, m_ntfs, m_physical;
    int m_shown = 0;
    CScriptedDesktop m_desktop;
};

TEST_F(Journey, FromStartToCloseThroughEveryWindow)
{
    const std::vector<std::wstring> kinds = {L"Garden party.jpg", L"Lighthouse.png", L"Budget 2024.xlsx",
                                             L"Letter to Anna.docx", L"Holiday notes.zip"};
    std::vector<Step> steps;

    // The search wizard is up at start: a Fast Search of both volumes.
    steps.push_back({"search wizard at start", [] { return OpenModal<CSearchWizardDlg>() != nullptr; },
                     [] {
                         CSearchWizardDlg* wizard = OpenModal<CSearchWizardDlg>();
                         Snapshot(wizard, "search-wizard.png");
                         wizard->TypePage()->ChooseMethod(SearchMethod::Fast);
                         QTreeWidget* disks = wizard->FoldersSelectionPage()->DiskList();
                         int ticked = 0;
                         for (int i = 0; i < disks->topLevelItemCount(); ++i) {
                             const QString letter = disks->topLevelItem(i)->text(0);
                             if (letter == "C:" || letter == "D:") {
                                 disks->topLevelItem(i)->setCheckState(0, Qt::Checked);
                                 ++ticked;
                             }
                         }
                         EXPECT_EQ(ticked, 2);
                         wizard->OnNext();
                     }});
    steps.push_back({"results of the Fast Search",
                     [] {
                         return !OpenModal<CSearchWizardDlg>() && theResultSetList.All().size() == 1 &&
                                !Results().IsTakingIn();
                     },
                     [&kinds] {
                         ResultTreeEntry* top = Results().FoldersTree().Top();
                         for (const std::wstring& name : kinds)
                             EXPECT_NE(FindEntry(top, name, true), nullptr);
                         EXPECT_NE(FindEntry(top, L"many", false), nullptr) << "the NTFS volume's folder";
                         EXPECT_FALSE(Results().FileTypesTree().IsEmpty());
                         EXPECT_GT(Results().Counters().DeletedCount, 0);
                         // The user gives the window room for the results.
                         Window().setGeometry(40, 30, 1000, 720);
                     }});

    // Previews: a picture, a workbook, a document and an archive.
    Preview<CPreviewWindowImages>(steps, L"Garden party.jpg");
    steps.push_back(
        {"look at the picture", [] { return true; }, [] { Snapshot(&Window(), "main-window.png"); }});
    Preview<CPreviewWindowTables>(steps, L"Budget 2024.xlsx");
    Preview<CPreviewWindowTexts>(steps, L"Letter to Anna.docx");
    Preview<CPreviewWindowArchives>(steps, L"Holiday notes.zip");

    // A filter narrows the results to the pictures of one kind.
    steps.push_back({"open the filter options", [] { return !PreviewOf(Window()).Reader()->IsLoading(); },
                     [] {
                         Results().Sheet()->setCurrentWidget(FilterPageOf(Window()));
                         QTimer::singleShot(0, FilterPageOf(Window()),
                                            [] { FilterPageOf(Window())->OnOpenFilterOptions(); });
                     }});
    steps.push_back({"filter *.jpg", [] { return OpenModal<CFilterOptionsDlg>() != nullptr; },
                     [] {
                         CFilterOptionsDlg* dialog = OpenModal<CFilterOptionsDlg>();
                         auto* nameBox = dialog->findChild<QCheckBox*>(QStringLiteral("nameBox"));
                         auto* mask = dialog->findChild<QLineEdit*>(QStringLiteral("mask"));
                         ASSERT_TRUE(nameBox && mask);
                         nameBox->click();
                         mask->clear();
                         QTest::keyClicks(mask, QStringLiteral("*.jpg"));
                         dialog->accept();
                     }});
    steps.push_back({"filtered results",
                     [] {
                         return !OpenModal<CFilterOptionsDlg>() && !OpenModal<CFilteringDlg>() &&
                                FilterPageOf(Window())->Options().AnyOn &&
                                !FilterPageOf(Window())->Tree().Top()->Children.empty();
                     },
                     [] {
                         std::set<std::wstring> shown;
                         ResultTree::ForEachBelow(FilterPageOf(Window())->Tree().Top(),
                                                  [&shown](const ResultTreeEntry& entry) {
                                                      if (entry.Node)
                                                          for (const FileRef& file : entry.Node->Files)
                                                              shown.insert(file.Item().Name);
                                                  });
                         EXPECT_TRUE(shown.count(L"Garden party.jpg"));
                         for (std::wstring name : shown) {
                             for (wchar_t& c : name)
                                 c = static_cast<wchar_t>(std::towlower(c));
                             EXPECT_TRUE(name.size() > 4 && name.compare(name.size() - 4, 4, L".jpg") == 0)
                                 << std::string(name.begin(), name.end());
                         }
                         EXPECT_EQ(theResultCounters.FilteredCount, static_cast<int32_t>(shown.size()));
                         // The list shows the files of the filter tree's entry the user clicks.
                         CFoldersFilterPage* page = FilterPageOf(Window());
                         ResultTreeEntry* entry = FindEntry(page->Tree().Top(), L"Garden party.jpg", true);
                         ASSERT_NE(entry, nullptr);
                         page->TreeView()->setCurrentIndex(page->Model()->IndexOf(entry));
                         EXPECT_GE(ListRow(L"Garden party.jpg"), 0);
                         EXPECT_EQ(ListRow(L"Lighthouse.png"), -1);
                     }});

    // Ticks: two files in the list, a folder of each volume in the tree.
    steps.push_back({"tick in the list", [] { return !PreviewOf(Window()).Reader()->IsLoading(); },
                     [] {
                         ShowFile(L"Garden party.jpg");
                         for (const wchar_t* name : {L"Garden party.jpg", L"Lighthouse.png"}) {
                             const int row = ListRow(name);
                             ASSERT_GE(row, 0);
                             Results().ToggleListItemCheck(row);
                         }
                     }});
    for (const wchar_t* folder : {L"Documents", L"many"}) {
        steps.push_back({"tick in the tree", [] { return !Results().IsCheckBusy(); },
                         [folder] {
                             ResultTreeEntry* entry = FindEntry(Results().FoldersTree().Top(), folder, false);
                             ASSERT_NE(entry, nullptr);
                             EXPECT_TRUE(Results().StartCheckTreeItems(TreeRole::Folders, entry));
                         }});
    }
    steps.push_back({"tick the archive", [] { return !Results().IsCheckBusy(); },
                     [] {
                         ShowFile(L"Holiday notes.zip");
                         Results().ToggleListItemCheck(ListRow(L"Holiday notes.zip"));
                         EXPECT_GT(theResultCounters.ToUndeleteCount, 4);
                     }});
    // The toolbar takes the click once the archive's preview is read.
    steps.push_back({"undelete", [] { return !PreviewOf(Window()).Reader()->IsLoading(); },
                     [] {
                         QTimer::singleShot(0, &Window(), [] {
                             CommandOf(Window(), CMainToolBar::ID_UNDELETE_SELECTED_FILES)->trigger();
                         });
                     }});
    const fs::path out = m_dir / "out";
    steps.push_back({"undelete wizard", [] { return OpenModal<CUndeleteWizardDlg>() != nullptr; },
                     [out] {
                         CUndeleteWizardDlg* wizard = OpenModal<CUndeleteWizardDlg>();
                         wizard->FolderPage()->FolderEdit()->setText(QString::fromStdString(out.string()));
                         wizard->NextButton()->click();
                     }});
    steps.push_back(
        {"undelete result",
         [] {
             CUndeleteWizardDlg* wizard = OpenModal<CUndeleteWizardDlg>();
             return wizard && wizard->GetActivePage() == static_cast<CWizardPage*>(wizard->ResultPage());
         },
         [] {
             CUndeleteWizardDlg* wizard = OpenModal<CUndeleteWizardDlg>();
             EXPECT_TRUE(wizard->ResultPage()->Message()->text().contains("successfully undeleted"))
                 << wizard->ResultPage()->Message()->text().toStdString();
             EXPECT_EQ(wizard->FilesFailed(), 0u);
             Snapshot(wizard, "undelete-result.png");
             wizard->CloseButton()->click();
         }});

    // A Complete Search of the whole disk adds a second run.
    steps.push_back({"second search", [] { return OpenModal<CUndeleteWizardDlg>() == nullptr; },
                     [] {
                         QTimer::singleShot(0, &Window(), [] {
                             CommandOf(Window(), CMainToolBar::ID_SEARCH_FOR_DELETED_FILES)->trigger();
                         });
                     }});
    steps.push_back({"search wizard again", [] { return OpenModal<CSearchWizardDlg>() != nullptr; },
                     [] {
                         CSearchWizardDlg* wizard = OpenModal<CSearchWizardDlg>();
                         wizard->TypePage()->ChooseMethod(SearchMethod::Complete);
                         CSWDiskSelectionPage* page = wizard->DiskSelectionPage();
                         page->OnToggleDiskMode();
                         ASSERT_EQ(page->DiskList()->count(), 1);
                         page->DiskList()->item(0)->setSelected(true);
                         wizard->OnNext();
                     }});
    steps.push_back({"results of the Complete Search",
                     [] {
                         return !OpenModal<CSearchWizardDlg>() && theResultSetList.All().size() == 2 &&
                                !Results().IsTakingIn();
                     },
                     [this] {
                         EXPECT_GT(theResultSetList.All().back()->Count(), 0u);
                         // The Folders page stayed open through the search (the filter turned off meanwhile):
                         // a folder of the new run shows its files under the headings that name them.
                         CResultTreePage* page = Results().FoldersPage();
                         EXPECT_EQ(Results().Sheet()->currentWidget(), page);
                         EXPECT_FALSE(FilterPageOf(Window())->Options().AnyOn);
                         const ResultTreeEntry* folder = nullptr;
                         ResultTree::ForEachBelow(Results().FoldersTree().Top()->Children.back().get(),
                                                  [&folder](const ResultTreeEntry& entry) {
                                                      if (!folder && entry.Node && !entry.Node->Files.empty())
                                                          folder = &entry;
                                                  });
                         ASSERT_NE(folder, nullptr);
                         page->TreeView()->setCurrentIndex(page->Model()->IndexOf(folder));
                         ExpectHeadingsLabelTheCells(*Results().ListModel());
                         m_desktop.MessageAnswers = {MessageAnswer::Yes};
                         QTimer::singleShot(0, &Window(), [] { Window().close(); });
                     }});

    const size_t total = steps.size();
    StepRunner runner(std::move(steps), [logFile = m_dir / "ondrevo.log"] {
        return std::vector<ondrevo::test::ReportPart>{{"the program's log", FileBytes(logFile)}};
    });
    theApp.InitInstance();
    EXPECT_EQ(theApp.ExitCode(), 0);
    EXPECT_EQ(runner.Done(), total) << "the window closed before the journey's end";
    EXPECT_EQ(OpenMainWindow(), nullptr);
    EXPECT_EQ(m_desktop.CountOf(CScriptedDesktop::CallKind::Message), 1) << "closing asks once";

    // What was written is what was deleted, byte for byte.
    std::multiset<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (entry.is_regular_file()) {
            const std::string bytes = FileBytes(entry.path());
            written.insert(ondrevo::test::Md5Hex(bytes.data(), bytes.size()));
        }
    }
    size_t expected = 0;
    for (const char* image : {"kinds-fat32", "ntfs"}) {
        for (const auto& row : ondrevo::test::ReadManifest(image)) {
            const bool ticked = row.path.rfind("/Documents/", 0) == 0 || row.path.rfind("/many/", 0) == 0 ||
                                row.path == "/Photos/Garden party.jpg" ||
                                row.path == "/Photos/Lighthouse.png" || row.path == "/Holiday notes.zip";
            if (row.kind != "file" || !row.deleted || !ticked || row.HasTag("overwritten") || row.size == 0)
                continue;
            ++expected;
            EXPECT_TRUE(written.count(row.md5)) << image << ": " << row.path;
        }
    }
    EXPECT_GE(expected, 6u);

    // The log holds its header and what the runs did.
    const std::string log = FileBytes(m_dir / "ondrevo.log");
    for (const char* line : {"Program:           Ondrevo", "Time elapsed:", "Undeleting files"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // The settings file keeps where the window was and the language.
    CRegistrySettings kept(m_store);
    kept.Load(kSettingsPath);
    const std::map<std::wstring, uint32_t> place = {
        {L"Left", 40}, {L"Top", 30}, {L"Right", 1040}, {L"Bottom", 750}};
    for (const auto& [name, value] : place) {
        uint32_t stored = 0;
        kept.GetDword(L"Options\\GUI\\Main dialog", name, stored);
        EXPECT_EQ(stored, value) << FileBytes(m_store);
    }
    std::wstring language;
    kept.GetString(L"Options\\Preferences", L"Language", language);
    EXPECT_EQ(language, L"English");
}

} // namespace
