#pragma once

#include "ui/wizards/frame/WizardDialog.h"

#include <functional>

class CSWDiskAndFoldersSelectionPage;
class CSWDiskSelectionPage;
class CSWSearchPage;
class CSWSearchResultsPage;
class CSWSearchTypePage;
class ISearchResultsSink;
class ISearchRunner;
struct SearchSelection;

// The search wizard: the method, the folders and disks (Fast Search) or one disk (Complete
// Search), the running search, and the hand-over of its results to the main window.
class CSearchWizardDlg : public CWizardDialog
{
    Q_OBJECT
public:
    enum PageIndex { SearchTypePage, FoldersPage, DiskPage, SearchPage, ResultsPage };

    // The sink is the main window's side of a run; the runner and selection default to the program's.
    CSearchWizardDlg(QWidget* parent, ISearchResultsSink& sink);
    CSearchWizardDlg(QWidget* parent, ISearchResultsSink& sink, ISearchRunner& runner,
                     SearchSelection& selection);
    ~CSearchWizardDlg() override;

    // The frame's texts in the current language; the shown page at once, the others when shown.
    void UpdateTexts();
    // Esc and the close box: a running search is stopped and its results handed over; the results
    // page waits for its hand-over; elsewhere the wizard is cancelled.
    void reject() override;

    // The help topic of the page with that index (any other index: the about page).
    static QString HelpTopic(int pageIndex);

    CSWSearchTypePage* TypePage() const { return m_typePage; }
    CSWDiskAndFoldersSelectionPage* FoldersSelectionPage() const { return m_foldersPage; }
    CSWDiskSelectionPage* DiskSelectionPage() const { return m_diskPage; }
    CSWSearchPage* RunningSearchPage() const { return m_searchPage; }
    CSWSearchResultsPage* SearchResultsPage() const { return m_resultsPage; }

protected:
    void OnHelp() override;
    void paintEvent(QPaintEvent* event) override;

private:
    CSWSearchTypePage* m_typePage = nullptr;
    CSWDiskAndFoldersSelectionPage* m_foldersPage = nullptr;
    CSWDiskSelectionPage* m_diskPage = nullptr;
    CSWSearchPage* m_searchPage = nullptr;
    CSWSearchResultsPage* m_resultsPage = nullptr;
};
