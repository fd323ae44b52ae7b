/*
 * Presents a ResultTree to Qt views as a one-column model whose indexes carry the ResultTreeEntry
 * pointer itself, so index, parent and rowCount read an entry's Children, Row and Parent directly
 * instead of keeping a separate mapping. The constructor makes the model the tree's observer, and
 * the tree's begin/end calls for inserts, removals and reorders become the matching Qt row and
 * layout notifications. Check-box edits are not applied here: setData only emits checkRequested,
 * and the resulting tree changes come back through EntryChanged. The entry set by SetCurrentEntry
 * decides which image of each entry's pair is shown.
 */
#include "ui/main/models/ResultTreeModel.h"

#include "ui/kits/QtText.h"

CResultTreeModel::CResultTreeModel(ResultTree& tree, std::function<QIcon(int16_t)> icon, QObject* parent)
    : QAbstractItemModel(parent), m_tree(tree), m_icon(std::move(icon))
{
    // The destructor clears this again, so the tree never calls into a destroyed model.
    m_tree.SetObserver(this);
}

CResultTreeModel::~CResultTreeModel()
{
    m_tree.SetObserver(nullptr);
}

ResultTreeEntry* CResultTreeModel::EntryOf(const QModelIndex& index)
{
    // An invalid index gives null here; callers that need the invisible top for the root index use
    // Resolve instead.
    return index.isValid() ? static_cast<ResultTreeEntry*>(index.internalPointer()) : nullptr;
}

ResultTreeEntry* CResultTreeModel::Resolve(const QModelIndex& index) const
{
    // The root index maps to the invisible top, so top-level rows are the top's children; the
    // const_cast is needed because Qt's const methods hand out non-const internal pointers.
    return index.isValid() ? EntryOf(index) : const_cast<ResultTreeEntry*>(m_tree.Top());
}

QModelIndex CResultTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const ResultTreeEntry* entry = Resolve(parent);
    // A row past the end gives an invalid index rather than reading beyond Children.
    if (static_cast<size_t>(row) >= entry->Children.size())
        return {};
    return createIndex(row, 0, entry->Children[static_cast<size_t>(row)].get());
}

QModelIndex CResultTreeModel::IndexOf(const ResultTreeEntry* entry) const
{
    if (!entry || entry == m_tree.Top())
        return {};
    // Relies on the entry's stored Row, so the tree must keep Row current through inserts,
    // removals and sorts; the top itself becomes the invalid root index.
    return createIndex(entry->Row, 0, const_cast<ResultTreeEntry*>(entry));
}

QModelIndex CResultTreeModel::parent(const QModelIndex& child) const
{
    const ResultTreeEntry* entry = EntryOf(child);
    if (!entry)
        return {};
    // A top-level entry's Parent is the top or null, and IndexOf turns both into the invalid root
    // index, as Qt expects.
    return IndexOf(entry->Parent);
}

int CResultTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(Resolve(parent)->Children.size());
}

int CResultTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CResultTreeModel::data(const QModelIndex& index, int role) const
{
    const ResultTreeEntry* entry = EntryOf(index);
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QStringFromWide(entry->Text);
    case Qt::DecorationRole:
        // Only the current entry shows SelectedImage; every other entry shows Image, and without
        // an icon function there is no decoration.
        return m_icon ? m_icon(entry == m_current ? entry->SelectedImage : entry->Image) : QVariant();
    case Qt::ToolTipRole:
        // A line beside a run's sources (a disk's unreadable sectors, say) is often wider than the
        // pane: the whole of it shows where the mouse rests.
        return entry->Placeholder ? QVariant(QStringFromWide(entry->Text)) : QVariant();
    case Qt::CheckStateRole:
        // CheckNone, used by placeholders, falls to the default branch, so no check box is drawn.
        switch (entry->State) {
        case CheckUnchecked:
            return Qt::Unchecked;
        case CheckChecked:
            return Qt::Checked;
        case CheckPartial:
            return Qt::PartiallyChecked;
        default:
            return {};
        }
    default:
        return {};
    }
}

bool CResultTreeModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    ResultTreeEntry* entry = EntryOf(index);
    // Placeholders have no Node, so they cannot request a check.
    if (role != Qt::CheckStateRole || !entry || !entry->Node)
        return false;
    emit checkRequested(entry);
    // False even after the request, because the model itself changed nothing; the caller marks the
    // tree, which then reports through EntryChanged.
    return false;
}

Qt::ItemFlags CResultTreeModel::flags(const QModelIndex& index) const
{
    const ResultTreeEntry* entry = EntryOf(index);
    if (!entry)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (entry->Node)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void CResultTreeModel::SetCurrentEntry(const ResultTreeEntry* entry)
{
    const ResultTreeEntry* old = m_current;
    m_current = entry;
    // The old and new current entries swap their images, so both refresh their decoration; a null
    // on either side is skipped.
    for (const ResultTreeEntry* changed : {old, entry})
        if (changed) {
            const QModelIndex at = IndexOf(changed);
            emit dataChanged(at, at, {Qt::DecorationRole});
        }
}

void CResultTreeModel::BeginInsert(ResultTreeEntry* parent, int first, int last)
{
    beginInsertRows(IndexOf(parent), first, last);
}

void CResultTreeModel::EndInsert()
{
    endInsertRows();
}

void CResultTreeModel::BeginRemove(ResultTreeEntry* parent, int first, int last)
{
    // The entry shown with its selected picture may be among those that go.
    if (m_current) {
        // Walks up from the current entry to its ancestor directly under parent; if that
        // ancestor's Row lies in first..last, the current entry is about to go and is forgotten
        // before it dangles. Example: removing rows 2-3 of a run while the current entry sits two
        // folders below row 3 clears it.
        const ResultTreeEntry* top = m_current;
        while (top && top->Parent != parent)
            top = top->Parent;
        if (top && top->Row >= first && top->Row <= last)
            m_current = nullptr;
    }
    beginRemoveRows(IndexOf(parent), first, last);
}

void CResultTreeModel::EndRemove()
{
    endRemoveRows();
}

void CResultTreeModel::BeginReorder(ResultTreeEntry* parent)
{
    // Only the children of parent move, so a single parent and a vertical sort hint are given.
    emit layoutAboutToBeChanged({IndexOf(parent)}, QAbstractItemModel::VerticalSortHint);
}

void CResultTreeModel::EndReorder(ResultTreeEntry* parent)
{
    // Persistent indexes keep their entry; only its row changed.
    const QModelIndexList persistent = persistentIndexList();
    // By the time EndReorder comes, the tree has already rewritten the Rows, so each persistent
    // index of a child of parent is rebuilt at its new Row; without this, views' selection would
    // point at the old rows. Deeper entries keep their rows.
    for (const QModelIndex& old : persistent) {
        const ResultTreeEntry* entry = EntryOf(old);
        if (entry && entry->Parent == parent)
            changePersistentIndex(old, createIndex(entry->Row, old.column(), const_cast<ResultTreeEntry*>(entry)));
    }
    emit layoutChanged({IndexOf(parent)}, QAbstractItemModel::VerticalSortHint);
}

void CResultTreeModel::EntryChanged(ResultTreeEntry* entry)
{
    const QModelIndex at = IndexOf(entry);
    // The whole entry is refreshed, since its text, images and check state may all have changed.
    emit dataChanged(at, at);
}

void CResultTreeModel::ExpandRequested(ResultTreeEntry* entry)
{
    // The view does the expanding; the model only passes on the index.
    emit expandRequested(IndexOf(entry));
}
