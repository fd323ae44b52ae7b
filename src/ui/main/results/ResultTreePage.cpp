/*
 * Builds a tree page from a view over a CResultTreeModel with a rich-text link label beneath it,
 * and shows one of the two: the view while the model has top-level rows, the link while it has
 * none. Model and view signals are re-emitted with the page's role. A change in viewport width
 * lays the rows out again, so wrapped lines get new heights.
 */
#include "ui/main/results/ResultTreePage.h"

#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/main/results/ResultTreeDelegate.h"
#include "ui/main/results/TreeIcons.h"

CResultTreePage::CResultTreePage(ResultTree& tree, TreeRole role, std::function<QIcon(int16_t)> icon,
                                 QWidget* parent)
    : QWidget(parent), m_role(role), m_view(new QTreeView(this)), m_link(new QLabel(this)),
      m_model(new CResultTreeModel(tree, std::move(icon), this))
{
    m_view->setModel(m_model);
    // The delegate wraps placeholder lines; the viewport filter lays the rows out again when the
    // width it measures against changes.
    m_view->setItemDelegate(new CResultTreeDelegate(*m_view));
    m_view->viewport()->installEventFilter(this);
    m_view->setHeaderHidden(true);
    // The column is as wide as its entries, past the pane with a scroll bar: a long disk or folder
    // name, or the error a disk could not be read with, is never cut short.
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The lines beside a run's sources wrap at the pane's edge and take more than one row's height.
    m_view->setUniformRowHeights(false);
    m_link->setTextFormat(Qt::RichText);
    // With rich text and mouse-accessible links, a click on the anchor emits linkActivated.
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_link->setAlignment(Qt::AlignCenter);
    m_link->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    layout->addWidget(m_link);

    connect(m_model, &CResultTreeModel::checkRequested, this,
            [this](ResultTreeEntry* entry) { emit checkRequested(m_role, entry); });
    connect(m_model, &CResultTreeModel::expandRequested, m_view, &QTreeView::expand);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                ResultTreeEntry* entry = CResultTreeModel::EntryOf(current);
                // The model hears of the new current entry before the page re-emits it.
                m_model->SetCurrentEntry(entry);
                emit currentEntryChanged(entry);
            });
    connect(m_link, &QLabel::linkActivated, this, [this](const QString& link) {
        // Only the href that SetLinkText writes starts a search; any other link is ignored.
        if (link == QStringLiteral("app:WM_SEARCH_FOR_DELETED_FILES"))
            emit searchForDeletedFiles();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CResultTreePage::UpdateLinkVisibility);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CResultTreePage::UpdateLinkVisibility);
    // Called once here, so a page built over an empty tree starts by showing the link.
    UpdateLinkVisibility();
}

bool CResultTreePage::eventFilter(QObject* watched, QEvent* event)
{
    // A pane of another width wraps the lines beside the sources anew.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Only a width change moves where lines wrap; a resize that changes only the height skips
        // the full relayout.
        if (resize->oldSize().width() != resize->size().width())
            m_view->doItemsLayout();
    }
    return QWidget::eventFilter(watched, event);
}

ResultTreeEntry* CResultTreePage::SelectedEntry() const
{
    return CResultTreeModel::EntryOf(m_view->currentIndex());
}

void CResultTreePage::SetLinkText(const QString& text)
{
    m_link->setText(QStringLiteral("<center><font color=\"#0000FF\" size=\"+2\"><b><a "
                                   "href=\"app:WM_SEARCH_FOR_DELETED_FILES\">%1</a></b></font></center>")
                        .arg(text.toHtmlEscaped()));
}

void CResultTreePage::UpdateLinkVisibility()
{
    // Called with no parent, rowCount counts only top-level rows, so a single one is enough to
    // hide the link.
    const bool empty = m_model->rowCount() == 0;
    m_view->setVisible(!empty);
    m_link->setVisible(empty);
}

CFoldersFoldersPage::CFoldersFoldersPage(ResultTree& tree, QWidget* parent)
    : CResultTreePage(tree, TreeRole::Folders, FoldersTreeIcon, parent)
{
}

CFoldersFileTypesPage::CFoldersFileTypesPage(ResultTree& tree, QWidget* parent)
    : CResultTreePage(tree, TreeRole::Types, FileTypesTreeIcon, parent)
{
}
