/*
 * Serves the list view from the shown node's file references: a row is an index into node->Files,
 * and ItemAt resolves it to the found item each time a cell is read. Two layouts are kept apart:
 * m_view chooses what the cells hold and m_columnView the headings and column count, so after
 * ShowNode and SetColumnView they can differ. A check-box edit never touches the item; setData
 * only emits toggleRequested, and whoever handles it updates the item and then calls RowChanged or
 * RowsChanged to repaint.
 */
#include "ui/main/models/ResultListModel.h"

#include "foundation/LanguageManager.h"
#include "ui/kits/QtText.h"

namespace {

// Sizes read best right-aligned, the short status and type texts centred.
QVariant ColumnAlignment(ResultListColumn column)
{
    if (column == ColumnSize)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (column == ColumnStatus || column == ColumnType)
        return QVariant(Qt::AlignCenter);
    return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

CResultListModel::CResultListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CResultListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows, and no node means no rows.
    if (parent.isValid() || !m_node)
        return 0;
    return static_cast<int>(m_node->Files.size());
}

int CResultListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

FoundItem* CResultListModel::ItemAt(int row) const
{
    if (!m_node || row < 0 || static_cast<size_t>(row) >= m_node->Files.size())
        return nullptr;
    const FileRef& ref = m_node->Files[static_cast<size_t>(row)];
    // A reference without a run, or past its run's count, gives null, so data and setData answer
    // nothing for that row.
    if (!ref.Run || ref.Index >= ref.Run->Count())
        return nullptr;
    return &ref.Item();
}

QVariant CResultListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const FoundItem* item = ItemAt(index.row());
    if (!item)
        return {};
    const int section = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Cell texts follow m_view, the layout of the node's tree, not the layout the columns were
        // built for.
        return QStringFromWide(ResultListCellText(*item, m_view, section, m_texts));
    case Qt::DecorationRole:
        // The icon shows only in the Name column, and only once SetIconSource gave a source.
        return section == ColumnName && m_icon ? m_icon(*item) : QVariant();
    case Qt::CheckStateRole:
        // The check mark is read from the item's Selected flag, so it changes only after the owner
        // sets that flag.
        return section == ColumnName ? QVariant(item->Selected ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::TextAlignmentRole:
        return ColumnAlignment(ListColumnAt(m_view, section));
    default:
        return {};
    }
}

bool CResultListModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    // Name is place 0 in both layouts, so the check box always sits in the first column.
    if (role != Qt::CheckStateRole || index.column() != ColumnName || !ItemAt(index.row()))
        return false;
    emit toggleRequested(index.row());
    // False: the model itself changed nothing; the row repaints when the owner calls RowChanged.
    return false;
}

Qt::ItemFlags CResultListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ColumnName)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant CResultListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns)
        return {};
    if (role == Qt::DisplayRole)
        return QStringFromWide(theLanguageManager.GetText(ListColumnHeading(m_columnView, section)));
    if (role == Qt::TextAlignmentRole)
        return ColumnAlignment(ListColumnAt(m_columnView, section));
    return {};
}

void CResultListModel::ShowNode(ResultTreeNode* node, int32_t view)
{
    // The rows go and come back rather than a reset: a reset would lay the header's columns out anew.
    if (const int old = rowCount(); old > 0) {
        // m_node is cleared between the two calls so that rowCount already gives 0 when the
        // removal ends.
        beginRemoveRows({}, 0, old - 1);
        m_node = nullptr;
        endRemoveRows();
    }
    // Also covers a list that had no rows, where no removal was signalled.
    m_node = nullptr;
    m_view = view;
    // The new count is read from node, because rowCount would still give 0 here.
    const int now = node ? static_cast<int>(node->Files.size()) : 0;
    if (now > 0) {
        beginInsertRows({}, 0, now - 1);
        m_node = node;
        endInsertRows();
    } else {
        // An empty or null node is set without any signal, as there are no rows to insert.
        m_node = node;
    }
}

void CResultListModel::SetColumnView(int32_t view)
{
    // Columns 0 to 3 stay, so the header keeps their widths; only later ones go and come back.
    // From the file-types layout to the folders one, places 4 to 6 are removed and 4 to 5
    // inserted.
    if (m_columns > kSharedListColumns) {
        beginRemoveColumns({}, kSharedListColumns, m_columns - 1);
        m_columns = kSharedListColumns;
        endRemoveColumns();
    }
    beginInsertColumns({}, kSharedListColumns, ListColumnCount(view) - 1);
    m_columnView = view;
    m_columns = ListColumnCount(view);
    endInsertColumns();
}

void CResultListModel::RowsChanged()
{
    // Every cell of every row, since a reorder can move any file to any row.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void CResultListModel::RowChanged(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void CResultListModel::SetTexts(ResultListTexts texts)
{
    m_texts = std::move(texts);
    RowsChanged();
    // Headings are looked up anew through the language manager on the next headerData call.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}
