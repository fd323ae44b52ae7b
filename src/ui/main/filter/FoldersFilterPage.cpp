/*
 * Holds the filter tree, its builder and the options, and is the placement a filtering run fills.
 * Changing the options through the link clears the found files' handles, empties the tree and,
 * with any criterion on, runs CFilteringDlg modally; its worker calls BeginRun, PlaceFiles and
 * EndRun here on the interface thread. A stopped run empties the tree and turns every criterion
 * off. CMainResults learns this page's tree and selection, and while the page is the sheet's
 * current page it also sets the shared list's columns and content.
 */
#include "ui/main/filter/FoldersFilterPage.h"

#include "engine/ResultSet.h"
#include "ui/kits/QtText.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/main/filter/FilterOptionsDlg.h"
#include "ui/main/filter/FilteringDlg.h"
#include "ui/main/models/ResultListModel.h"
#include "ui/main/models/ResultTreeModel.h"
#include "ui/main/results/MainResults.h"
#include "ui/main/results/ResultListView.h"
#include "ui/main/results/TreeIcons.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The name the link's app address carries and OnAppLink answers.
const char kOpenOptions[] = "WM_OPEN_FILTER_OPTIONS";

} // namespace

CFoldersFilterPage::CFoldersFilterPage(CMainResults& results, ResultSetList& runs, ResultCounters& counters,
                                       ResultTreeTexts texts, int32_t groupCount, QWidget* parent)
    : QWidget(parent), m_results(results), m_runs(runs), m_counters(counters),
      m_builder(m_tree, std::move(texts), groupCount, counters)
{
    // The options get their defaults before the builder takes their view, so the tree and the
    // options agree from the start.
    m_options.Reset();
    m_builder.SetView(m_options.FilteredView);
    // The dialog edits the copy it is given; true only when it was accepted.
    EditOptions = [this](FilterOptions& options) {
        CFilterOptionsDlg dialog(options, this);
        return dialog.exec() == QDialog::Accepted;
    };

    m_view = new QTreeView;
    m_view->setHeaderHidden(true);
    m_model = new CResultTreeModel(
        m_tree,
        [this](int16_t image) {
            // The icon set follows the builder's current view, so one image index gives a folders
            // icon or a file-types icon.
            return m_builder.View() != 0 ? FileTypesTreeIcon(image) : FoldersTreeIcon(image);
        },
        this);
    m_view->setModel(m_model);
    m_link = new CRichTextLabel;
    m_link->setAlignment(Qt::AlignHCenter);
    m_link->OnAppLink(QLatin1String(kOpenOptions), [this] { OnOpenFilterOptions(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_link);

    connect(m_model, &CResultTreeModel::expandRequested, m_view, &QTreeView::expand);
    connect(m_model, &CResultTreeModel::checkRequested, this,
            [this](ResultTreeEntry* entry) { m_results.StartCheckTreeItems(TreeRole::Filter, entry); });
    connect(
        m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { OnCurrentEntryChanged(CResultTreeModel::EntryOf(current)); });

    // The flag tells whether the tree is in the file-types layout.
    m_results.SetFilterTree(&m_tree, m_builder.View() != 0);
    // A function rather than an entry, so the main results read the current entry when they need
    // it.
    m_results.SetFilterSelection([this] { return CResultTreeModel::EntryOf(m_view->currentIndex()); });
    connect(&m_results, &CMainResults::releasingResults, this, &CFoldersFilterPage::ReleaseResults);
    // The third page of the results sheet; becoming the current page shows its tree in the list.
    if (QTabWidget* sheet = m_results.Sheet()) {
        sheet->addTab(this, QString());
        connect(sheet, &QTabWidget::currentChanged, this, [this, sheet] {
            if (sheet->currentWidget() == this)
                OnSetActive();
        });
    }
    UpdateTexts();
}

CFoldersFilterPage::~CFoldersFilterPage()
{
    // The main results, and then the found files, let go of this tree before its members are
    // destroyed.
    m_results.SetFilterTree(nullptr, false);
    m_results.SetFilterSelection({});
    m_builder.ClearFileHandles();
}

bool CFoldersFilterPage::IsActivePage() const
{
    const QTabWidget* sheet = m_results.Sheet();
    return sheet != nullptr && sheet->currentWidget() == this;
}

void CFoldersFilterPage::ReleaseResults()
{
    m_builder.Clear();
}

void CFoldersFilterPage::OnOpenFilterOptions()
{
    FilterOptions edited = m_options;
    // A cancelled dialog, or OK with nothing changed, leaves the tree as it is.
    if (!EditOptions(edited) || edited == m_options)
        return;
    // The handles go while the current options still describe the tree on screen.
    ClearFilterHandles();
    m_options = edited;
    ApplyOptions();
}

void CFoldersFilterPage::EmptyTree()
{
    const int32_t view = m_options.FilteredView != 0 ? kFileTypesView : kFoldersView;
    // The list lets go of the nodes before they are freed. Its columns and content are this page's only
    // while it is the active page: a new search empties the tree whichever page is active.
    const bool active = IsActivePage();
    // The active page empties the list by showing no node; otherwise only the nodes below the top
    // are released from it.
    if (active)
        m_results.ShowNode(nullptr, view);
    else
        m_results.ReleaseNodesBelow(m_tree.Top());
    m_builder.Clear();
    // The builder takes the view while the tree is empty, as it requires.
    m_builder.SetView(m_options.FilteredView);
    m_results.SetFilterTree(&m_tree, m_options.FilteredView != 0);
    m_results.UpdateStatusCounters();
    // The list gets the columns of the new layout, then stays empty until a run fills the tree.
    if (active) {
        m_results.SetListColumns(view, false);
        m_results.ShowNode(nullptr, view);
    }
}

void CFoldersFilterPage::ApplyOptions()
{
    EmptyTree();
    // With no criterion on, the tree stays empty and only the link changes.
    if (m_options.AnyOn) {
        // exec returns only when the run has completed or stopped; the dialog calls back this page
        // as the placement.
        CFilteringDlg filtering(
            m_runs.All(), m_options, *this, [this] { OnFilterStopped(); }, this);
        filtering.exec();
    }
    UpdateLink();
}

void CFoldersFilterPage::ClearFilterHandles()
{
    m_builder.ClearFileHandles();
}

void CFoldersFilterPage::OnFilterStopped()
{
    ClearFilterHandles();
    EmptyTree();
    // Only the on flags are cleared; the criteria keep their values for the next edit.
    m_options.AnyOn = m_options.NameMaskOn = m_options.DateOn = m_options.SizeOn = m_options.StatusOn = false;
    UpdateLink();
}

void CFoldersFilterPage::BeginRun(ResultSet* run)
{
    m_builder.BeginRun(run);
}

uint32_t CFoldersFilterPage::PlaceFiles(ResultSet* run, const std::vector<uint32_t>& indexes)
{
    uint32_t placed = 0;
    // PlaceFile answers false for a file it did not place, so only placed files count.
    for (uint32_t index : indexes)
        placed += m_builder.PlaceFile(FileRef{run, index}) ? 1 : 0;
    // Group labels and status counters are updated once per batch, not once per file.
    m_builder.UpdateGroupLabels();
    m_results.UpdateStatusCounters();
    return placed;
}

void CFoldersFilterPage::EndRun(ResultSet* run)
{
    m_builder.EndRun(run);
}

void CFoldersFilterPage::UpdateLink()
{
    // Without any run the link is grey, disabled and says off, even with criteria on.
    const bool anyRun = m_runs.Count() > 0;
    const QString text = m_options.AnyOn && anyRun ? LanguageText("ffltSearchResultsFilterIsOn")
                                                   : LanguageText("ffltSearchResultsFilterIsOff");
    // The colour goes inside the anchor: outside it, the anchor's own link colour would draw a link
    // that cannot be used as one that can.
    m_link->SetHtml(
        QStringLiteral("<center><b><a href=\"app:%2\"><font color=\"%1\">%3</font></a></b></center>")
            .arg(anyRun ? QStringLiteral("#0000FF") : QStringLiteral("#999999"), QLatin1String(kOpenOptions),
                 text.toHtmlEscaped()));
    m_link->setEnabled(anyRun);
}

void CFoldersFilterPage::UpdateTexts()
{
    // The tab is labelled only when the page was added to the sheet.
    if (QTabWidget* sheet = m_results.Sheet(); sheet != nullptr && sheet->indexOf(this) >= 0) {
        sheet->setTabText(sheet->indexOf(this), LanguageText("ffltFilter"));
        sheet->setTabIcon(sheet->indexOf(this),
                          QIcon::fromTheme(QStringLiteral("view-filter"),
                                           style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    }
    m_builder.UpdateTexts();
    UpdateLink();
    update();
}

void CFoldersFilterPage::OnSetActive()
{
    m_results.SetListColumns(m_options.FilteredView != 0 ? kFileTypesView : kFoldersView, false);
    m_results.RefillListFromTree(TreeRole::Filter, nullptr);
}

void CFoldersFilterPage::OnCurrentEntryChanged(ResultTreeEntry* entry)
{
    // The tree's selection changes also while another page is active (the tree empties).
    if (!IsActivePage())
        return;
    const int32_t view = m_options.FilteredView != 0 ? kFileTypesView : kFoldersView;
    // No entry, an empty tree or a placeholder entry all show an empty list.
    if (entry == nullptr || m_tree.IsEmpty() || entry->Placeholder) {
        m_results.ShowNode(nullptr, view);
        return;
    }
    m_results.RefillListFromTree(TreeRole::Filter, entry);
}
