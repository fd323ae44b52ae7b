/*
 * Assembles the five search wizard pages around one shared selection, sink and runner, starts on
 * the method page, and logs the wizard's start and finish. reject routes Esc and the close box
 * through the search page's stop and hand-over steps rather than cancelling while a run or
 * hand-over is under way. The dialog also maps each page to a help topic and paints a tiled
 * picture band across its top.
 */
#include "ui/wizards/search/SearchWizardDlg.h"

#include "engine/SearchEngine.h"
#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/wizards/disks/DiskSelectionPage.h"
#include "ui/wizards/frame/WizardBand.h"
#include "ui/wizards/search/DiskAndFoldersSelectionPage.h"
#include "ui/wizards/search/SearchPage.h"
#include "ui/wizards/search/SearchResultsPage.h"
#include "ui/wizards/search/SearchRunner.h"
#include "ui/wizards/search/SearchTypePage.h"

#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>

// This constructor delegates with the program's own runner and the shared search selection.
CSearchWizardDlg::CSearchWizardDlg(QWidget* parent, ISearchResultsSink& sink)
    : CSearchWizardDlg(parent, sink, ProgramSearchRunner(), theSearchSelection)
{
}

CSearchWizardDlg::CSearchWizardDlg(QWidget* parent, ISearchResultsSink& sink, ISearchRunner& runner,
                                   SearchSelection& selection)
    : CWizardDialog(parent)
{
    // The search page is made before the results page because the results page takes it by
    // reference.
    m_typePage = new CSWSearchTypePage(selection);
    m_foldersPage = new CSWDiskAndFoldersSelectionPage(selection);
    m_diskPage = new CSWDiskSelectionPage(selection);
    m_searchPage = new CSWSearchPage(sink, runner, selection);
    m_resultsPage = new CSWSearchResultsPage(sink, *m_searchPage);
    // The pages are added in PageIndex order, because HelpTopic and the type page's NextPageIndex
    // use these positions.
    AddPage(m_typePage, CSWSearchTypePage::kPageId);
    AddPage(m_foldersPage, CSWDiskAndFoldersSelectionPage::kPageId);
    AddPage(m_diskPage, CSWDiskSelectionPage::kPageId);
    AddPage(m_searchPage, CSWSearchPage::kPageId);
    AddPage(m_resultsPage, CSWSearchResultsPage::kPageId);

    theLog.Printf("Deleted Files Search Wizard started");
    // InitWizard runs before UpdateTexts so the type page is already active and is refreshed at
    // once, while the rest are marked stale.
    InitWizard(SearchTypePage);
    EnableCloseButton(true);
    UpdateTexts();
    // The lambda runs on every finish, accepted or rejected, so the stop is logged once for each
    // run of the dialog.
    connect(this, &QDialog::finished, this, [] { theLog.Printf("Deleted Files Search Wizard stopped"); });
}

CSearchWizardDlg::~CSearchWizardDlg()
{
    Teardown();
}

void CSearchWizardDlg::UpdateTexts()
{
    setWindowTitle(LanguageText("swdDeletedFilesSearchWizard"));
    HelpButton()->setText(LanguageText("swdHelp"));
    OptionsButton()->setText(LanguageText("swdOptions"));
    BackButton()->setText(LanguageText("swdBack"));
    NextButton()->setText(LanguageText("swdNext"));
    CloseButton()->setText(LanguageText("swdClose"));
    for (int i = 0; i < GetPageCount(); ++i) {
        CWizardPage* page = GetPage(i);
        // Only the shown page rebuilds its texts now. The others refresh in their own OnSetActive
        // when they see the stale flag.
        if (page->IsActive()) {
            page->UpdateTexts();
        } else {
            page->SetTextsStale(true);
        }
    }
    update();
}

void CSearchWizardDlg::reject()
{
    CWizardPage* active = GetActivePage();
    if (active == m_searchPage) {
        // Stopped and kept, as Close with Yes: the run reaches the main window once. Pressed
        // again, the analysis of what the stopped search read ends too.
        if (m_searchPage->IsStopping()) {
            m_searchPage->StopAnalysis();
            return;
        }
        // The check after CloseRun keeps the wizard from moving on a second time when CloseRun has
        // already left the search page.
        m_searchPage->CloseRun();
        if (GetActivePage() == m_searchPage) {
            GoToNextPage();
        }
        return;
    }
    // While the results page is handing over, Esc and the close box are ignored.
    if (active == m_resultsPage && m_resultsPage->IsHandingOver()) {
        return;
    }
    CWizardDialog::reject();
}

QString CSearchWizardDlg::HelpTopic(int pageIndex)
{
    switch (pageIndex) {
    case SearchTypePage:
        return QStringLiteral("dfsw_search_type.html");
    case FoldersPage:
        return QStringLiteral("dfsw_disks_and_folders_selection.html");
    case DiskPage:
        return QStringLiteral("dfsw_disk_selection.html");
    case SearchPage:
        return QStringLiteral("dfsw_search.html");
    default:
        return QStringLiteral("about.html");
    }
}

void CSearchWizardDlg::OnHelp()
{
    // The results page and any unknown index fall to the default "about.html" topic.
    Desktop().ShowHelpTopic(this, theLanguageManager.GetHelpFile(), HelpTopic(GetPageIndex(GetActivePage())));
}

void CSearchWizardDlg::paintEvent(QPaintEvent* event)
{
    CWizardDialog::paintEvent(event);
    // The static renderers load each picture once and are shared by every wizard dialog.
    static QSvgRenderer left(QStringLiteral(":/wizard/band-left.svg"));
    static QSvgRenderer middle(QStringLiteral(":/wizard/band-middle.svg"));
    static QSvgRenderer right(QStringLiteral(":/wizard/band-right.svg"));
    QPainter painter(this);
    // The band is drawn after the base paint so it lies on top. For a width of 600, the middle
    // pieces go at 342, 420 and 498 and the right end at 521.
    const WizardBandLayout band = ComputeWizardBand(width());
    const int height = WizardBandLayout::kHeight;
    left.render(&painter, QRectF(0, 0, WizardBandLayout::kLeftWidth, height));
    for (int x : band.MiddleX) {
        middle.render(&painter, QRectF(x, 0, WizardBandLayout::kMiddleWidth, height));
    }
    right.render(&painter, QRectF(band.RightX, 0, WizardBandLayout::kRightWidth, height));
}
