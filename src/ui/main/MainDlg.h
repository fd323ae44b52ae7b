#pragma once

// The program's main window: toolbar, the work area (results sheet | result list over the preview
// sheet), status bar with four panes, the pulsing toolbar button, its geometry in the settings and
// the question before results are lost on closing. The application object runs it with exec().
//
// Where the other parts of the window plug in (each in its own MainDlg<Role>.cpp or class):
//   the Undelete command (with its count checks) calls RunUndeleteWizard and takes over the
//   toolbar action Command(ID_UNDELETE_SELECTED_FILES) (disconnect it from RunUndeleteWizard);
//   SetResultsSheet(sheet), SetResultList(list), SetPreviewSheet(sheet)
//       put a widget in its place in the splitters (placeholders until then);
//   Command(id)      the toolbar's QActions by command id; the menu reuses them;
//   SetStatusText(text), StatusPane(i)
//       pane 0 is the status line, panes 1-3 the counters;
//   Timer(...)       the window's five timers (the pulse and the dots run here);
//   OnPleaseWait(on), OnLoadingFileData(on)  the status line's dots and the wait cursor;
//   stoppingWorkers / releasingResults
//       signals of the tear-down, in that order: stop and wait for workers (with events
//       processed, at most kTearDownWaitLimit: WaitForWorkerEnd), then let the list go and empty
//       the trees; the results are freed after them.

#include "ui/kits/UseShGetFileInfo.h"
#include "ui/main/SearchResultsSink.h"
#include "ui/main/ToolbarPulse.h"
#include "ui/main/WizardLaunchers.h"
#include "ui/main/preview/reading/FileDataReader.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFileDataPreview;
class CFileDataProgressDlg;
class CFoldersFilterPage;
class CMainResults;
class CPreferencesDlg;
class CPreviewPropertySheet;
class CRegistrySettings;
class QAction;
class QMenu;
class QMenuBar;
class QLabel;
class QSplitter;
class QStatusBar;
class QToolBar;
class QVBoxLayout;
class ResultSetList;
class CMainResults;

class CMainDlg : public QDialog, public ISearchResultsSink
{
    Q_OBJECT

public:
    // The toolbar's and menu's command ids.
    enum CommandId {
        ID_PREFERENCES = 32772,
        ID_HELP_CONTENTS = 32774,
        ID_ABOUT = 32778,
        ID_SEARCH_FOR_DELETED_FILES = 32779,
        ID_UNDELETE_SELECTED_FILES = 32780,
    };
    enum TimerId {
        LoadingDotsTimer = 1,
        HexClearTimer = 2,
        PleaseWaitTimer = 3,
        SearchTimer = 4,
        PulseTimer = 5
    };
    static constexpr int kStatusPanes = 4;
    static constexpr int kToolbarIconSize = 32;
    // How long the tear-down waits for the file-data reader and a check-mark worker.
    static constexpr std::chrono::milliseconds kTearDownWaitLimit{10000};

    explicit CMainDlg(WizardLaunchers launchers, QWidget* parent = nullptr);
    // With the run list and settings to use (tests give their own).
    CMainDlg(WizardLaunchers launchers, ResultSetList& runs, CRegistrySettings& settings,
             QWidget* parent = nullptr);
    ~CMainDlg() override;

    // The one main window, read by the search wizard's reports; null when none exists.
    static CMainDlg* Instance();

    // The work area's panes.
    void SetResultsSheet(QWidget* sheet);
    void SetResultList(QWidget* list);
    void SetPreviewSheet(QWidget* sheet);
    QWidget* ResultsSheet() const { return m_resultsSheet; }
    QWidget* ResultList() const { return m_resultList; }
    QWidget* PreviewSheet() const { return m_previewSheet; }
    QSplitter* InnerSplitter() const { return m_innerSplitter; }
    QSplitter* OuterSplitter() const { return m_outerSplitter; }

    QAction* Command(CommandId id) const;
    QToolBar* ToolBar() const { return m_toolBar; }
    QStatusBar* StatusBar() const { return m_statusBar; }
    QLabel* StatusPane(int index) const;
    void SetStatusText(const QString& text);
    QTimer& Timer(TimerId id);
    CUseShGetFileInfo& SystemIcons() { return m_systemIcons; }
    const WizardLaunchers& Launchers() const { return m_launchers; }
    ResultSetList& Runs() const { return m_runs; }

    // Whether any run holds at least one item (a folder counts): closing then loses results.
    bool AnyResults() const;

    // Called with true just before a wizard runs and with false after it closed.
    void UpdateToolbarPulse(bool wizardRunning);
    const CToolbarPulse& Pulse() const { return m_pulse; }
    // The frame a toolbar button shows now (0-19 for Search and Undelete, -1 for the others).
    int ButtonFrame(CommandId id) const;

    void OnPleaseWait(bool on);
    void OnLoadingFileData(bool on);

    // The preview of the list's selected file (MainDlgPreview.cpp): puts the preview sheet in its
    // pane and reads the selected file on the reader thread whenever the list's selection changes.
    // A read that lasts shows its progress in a dialog that can stop it.
    void InstallPreview(CMainResults& results, CFileDataReader::ReadFunction read = ReadFileData);
    void OnListSelectionChanged();
    // The progress of a read that lasts; null while none shows.
    CFileDataProgressDlg* LoadingDialog() const;
    CPreviewPropertySheet* PreviewPropertySheet() const { return m_previewPropertySheet; }
    CFileDataPreview* FilePreview() const { return m_filePreview; }

    // The search wizard (the toolbar's Search button, and start-up).
    void OnSearchForDeletedFiles();
    // The undelete wizard itself, without the checks of the Undelete command.
    void RunUndeleteWizard();
    bool IsWizardRunning() const { return m_wizardRunning; }

    // True while a tree check click is being applied: closing is refused meanwhile.
    std::function<bool()> IsCheckPropagationRunning;

    // Panes 1-3 at start-up: "<name>: 0 (0 KB)".
    void ShowInitialCounters();
    // Tooltips and status texts in the current language.
    void UpdateTexts();

    // The menu and its commands (MainDlgCommands.cpp): built at start-up, which also applies the
    // first-run and the stored language.
    void CreateMainMenu();
    void BuildMainMenu();
    QMenuBar* MenuBar() const { return m_menuBar; }
    QMenu* LanguageMenu() const { return m_languageMenu; }
    void OnUndeleteSelectedFiles();
    void OnPreferences();
    void OnHelpContents();
    void OnSupportMail(int request);
    void OnAbout();
    CPreferencesDlg& Preferences();

    // The results filter's page in the results sheet (MainDlgFilter.cpp).
    void CreateFilterPage();
    CFoldersFilterPage* FilterPage() const { return m_filterPage; }

    // The interface language (MainDlgLanguage.cpp).
    void OnLanguageCommand(int languageIndex);
    void ApplyLanguage(const std::wstring& name);
    // From the locale of the process (LC_ALL, LC_MESSAGES, LANG) on the first run only.
    void ChooseFirstRunLanguage();

    bool IsLaidOut() const { return m_laidOut; }
    QRect FirstWindowRect() const { return m_firstWindowRect; }
    // Smallest size once laid out: half the first width, 70 percent of the first height.
    static QSize MinimumSizeFor(const QSize& first);

    // The search results: trees, list, check marks and counters (MainDlgResults.cpp).
    CMainResults* Results() const { return m_results; }
    void OnSearchBegin(const std::shared_ptr<ResultSet>& run) override;
    void OnFilesFound(const std::shared_ptr<ResultSet>& run, int64_t count) override;
    void OnSearchEnd(const std::shared_ptr<ResultSet>& run) override;
    void OnSearchCancelled() override;
    bool IsResultsReady() const override;
    void SetResultsReady(bool ready) override;
    // Panes 1 to 3 from the result counters.
    void UpdateStatusCounters();

signals:
    // The language changed: every open window takes the new texts (the results, an open wizard).
    void languageApplied();
    void stoppingWorkers();
    void releasingResults();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void reject() override;

private:
    void CreateToolBar();
    void CreateStatusBar();
    void CreateWorkArea();
    void LayoutControlBars();
    void FinishLayout();
    void RestoreGeometry();
    void StoreGeometry();
    void ReplacePane(QSplitter* splitter, int index, QWidget*& member, QWidget* widget);
    void OnPulseTick();
    void OnDotsTick(CStatusDots& dots, const char* textId, bool waitCursor = true);
    void OnLoadingDotsTick();
    void ShowLoadingDialog(const QString& fileName);
    void CloseLoadingDialog();
    void ShowWaiting(bool on, CStatusDots& dots, QTimer& timer, const char* textId);
    void ShowButtonFrame(CommandId id, int frame);
    void RunWizard(const std::function<void(QWidget*)>& launcher, const char* statusTextId);
    void TearDown();
    void CreateResults();

    WizardLaunchers m_launchers;
    ResultSetList& m_runs;
    CRegistrySettings& m_settings;

    CToolbarPulse m_pulse;
    QSplitter* m_innerSplitter = nullptr; // results sheet | result list
    QSplitter* m_outerSplitter = nullptr; // the above over the preview sheet
    QWidget* m_resultsSheet = nullptr;
    QWidget* m_resultList = nullptr;
    QWidget* m_previewSheet = nullptr;

    QRect m_firstWindowRect;
    bool m_laidOut = false;
    bool m_startedUp = false;
    bool m_tornDown = false;
    bool m_wizardRunning = false;
    bool m_closeConfirmed = false;

    // Pictures: frames 0-9 Search, 10-19 Undelete, then Preferences, Help, About.
    std::vector<QIcon> m_toolbarImages;
    QToolBar* m_toolBar = nullptr;
    std::array<QAction*, 5> m_commands{};
    QStatusBar* m_statusBar = nullptr;
    std::array<QLabel*, kStatusPanes> m_statusPanes{};

    CUseShGetFileInfo m_systemIcons;
    CMainResults* m_results = nullptr;

    CMainResults* m_previewResults = nullptr;
    CPreviewPropertySheet* m_previewPropertySheet = nullptr;
    CFileDataPreview* m_filePreview = nullptr;
    QPointer<CFileDataProgressDlg> m_loadingDialog;

    CFoldersFilterPage* m_filterPage = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_languageMenu = nullptr;
    std::shared_ptr<CPreferencesDlg> m_preferences; // built once, at its first use
    const char* m_wizardStatusId = nullptr;         // the status text of the open wizard

    CStatusDots m_loadingDots;
    CStatusDots m_pleaseWaitDots;
    QTimer m_loadingDotsTimer;
    QTimer m_hexClearTimer;
    QTimer m_pleaseWaitTimer;
    QTimer m_searchTimer;
    QTimer m_pulseTimer;
};
