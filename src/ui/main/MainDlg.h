#pragma once

// The program's main window: toolbar, the work area (results sheet | result list over the preview
// sheet), status bar with four panes, the pulsing toolbar button, its geometry in the settings and
// the question before results are lost on closing. The application object runs it with exec().
//
// Its parts, each a class of its own: the toolbar (CMainToolBar: the commands and the pulse), the
// work area (CMainWorkArea: the splitters and their panes), the status bar (CMainStatusBar: panes
// and dots), the preview of the list's selected file (CPreviewController), the results
// (CMainResults), the filter page (CFoldersFilterPage) and the size and place in the settings
// (CMainWindowPlacement). Tests find them by their object names.
//
// Where the other parts of the window plug in (each in its own MainDlg<Role>.cpp or class):
//   the Undelete command (with its count checks) calls RunUndeleteWizard;
//   stoppingWorkers / releasingResults
//       signals of the tear-down, in that order: stop and wait for workers, then let the list go
//       and empty the trees; the results are freed after them.

#include "ui/main/WizardLaunchers.h"
#include "ui/main/preview/reading/FileDataReader.h"
#include "ui/main/results/SearchResultsSink.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class CFoldersFilterPage;
class CMainResults;
class CMainStatusBar;
class CMainToolBar;
class CMainWindowPlacement;
class CMainWorkArea;
class CPreferencesDlg;
class CPreviewController;
class CRegistrySettings;
class QMenu;
class QMenuBar;
class ResultSetList;

class CMainDlg : public QDialog, public ISearchResultsSink
{
    Q_OBJECT

public:
    explicit CMainDlg(WizardLaunchers launchers, QWidget* parent = nullptr);
    // With the run list and settings to use (tests give their own).
    CMainDlg(WizardLaunchers launchers, ResultSetList& runs, CRegistrySettings& settings,
             QWidget* parent = nullptr);
    ~CMainDlg() override;

    // The work area's lower pane.
    QWidget* PreviewSheet() const;
    void SetStatusText(const QString& text);

    // Whether any run holds at least one item (a folder counts): closing then loses results.
    bool AnyResults() const;

    // The status line's dots and the wait cursor; the window takes no input meanwhile.
    void OnPleaseWait(bool on);

    // The preview of the list's selected file over these results (the window's own at construction).
    void InstallPreview(CMainResults& results, CFileDataReader::ReadFunction read = ReadFileData);

    // The search wizard (the toolbar's Search button, and start-up).
    void OnSearchForDeletedFiles();
    // The undelete wizard itself, without the checks of the Undelete command.
    void RunUndeleteWizard();

    // True while a tree check click is being applied: closing is refused meanwhile.
    std::function<bool()> IsCheckPropagationRunning;

    // Tooltips and status texts in the current language.
    void UpdateTexts();

    // The menu and its commands (MainDlgCommands.cpp): built at start-up, which also applies the
    // first-run and the stored language.
    void CreateMainMenu();
    void BuildMainMenu();
    QMenuBar* MenuBar() const { return m_menuBar; }
    QMenu* LanguageMenu() const { return m_languageMenu; }
    void OnUndeleteSelectedFiles();
    CPreferencesDlg& Preferences();

    // The interface language (MainDlgLanguage.cpp).
    void OnLanguageCommand(int languageIndex);
    void ApplyLanguage(const std::wstring& name);
    // From the locale of the process (LC_ALL, LC_MESSAGES, LANG) on the first run only.
    void ChooseFirstRunLanguage();

    // The search results: trees, list, check marks, counters and the filter page (MainDlgResults.cpp).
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
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void reject() override;

private:
    void RunWizard(const std::function<void(QWidget*)>& launcher, const char* statusTextId);
    void TearDown();
    void CreateResults();

    WizardLaunchers m_launchers;
    ResultSetList& m_runs;
    CRegistrySettings& m_settings;

    bool m_startedUp = false;
    bool m_tornDown = false;
    bool m_closeConfirmed = false;

    CMainToolBar* m_toolBar = nullptr;
    CMainWorkArea* m_workArea = nullptr;
    CMainStatusBar* m_statusBar = nullptr;
    CMainWindowPlacement* m_placement = nullptr;
    CMainResults* m_results = nullptr;
    CPreviewController* m_preview = nullptr;

    CFoldersFilterPage* m_filterPage = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_languageMenu = nullptr;
    std::shared_ptr<CPreferencesDlg> m_preferences; // built once, at its first use
    const char* m_wizardStatusId = nullptr; // the status text of the open wizard, null while none runs
};
