/*
 * Holds the result tree: entries owned by their parent's Children under m_top, each knowing its
 * Parent, its Row in that list and found by its parent's ChildByText index, which maps a text to
 * the first child with it. Each change that adds, removes or reorders children is wrapped in the
 * observer's Begin and End calls so a view sees rows before and after; text, image and state
 * changes go out through EntryChanged. Freeing and walking use explicit lists instead of
 * recursion. LowerChar and TreeTextLess give the case-folding order siblings are sorted by.
 */
#include "ui/main/models/ResultTree.h"

#include "platform/CaseMapping.h"
#include <algorithm>

ResultTree::ResultTree()
{
    // The root is marked as a real entry, not a placeholder.
    m_top.Placeholder = false;
}

// Frees a subtree without recursion: folder trees can be thousands of levels deep.
static void FreeEntries(std::vector<std::unique_ptr<ResultTreeEntry>> entries)
{
    // Each entry's children are moved onto the list before the entry is destroyed, so no
    // destructor ever frees a child chain by recursion.
    while (!entries.empty()) {
        std::unique_ptr<ResultTreeEntry> entry = std::move(entries.back());
        entries.pop_back();
        for (auto& child : entry->Children)
            entries.push_back(std::move(child));
    }
}

ResultTree::~ResultTree()
{
    FreeEntries(std::move(m_top.Children));
}

ResultTreeEntry* ResultTree::Insert(ResultTreeEntry* parent, std::unique_ptr<ResultTreeEntry> entry)
{
    parent = Parent(parent);
    // A new entry always goes last: its row is the old child count.
    const int row = static_cast<int>(parent->Children.size());
    entry->Parent = parent;
    entry->Row = row;
    ResultTreeEntry* raw = entry.get();
    // The observer hears of the row before it exists, as views require.
    if (m_observer)
        m_observer->BeginInsert(parent, row, row);
    parent->Children.push_back(std::move(entry));
    // try_emplace leaves an earlier child of the same text in the index; the newer one is reached
    // only by its row.
    parent->ChildByText.try_emplace(raw->Text, raw);
    if (m_observer)
        m_observer->EndInsert();
    return raw;
}

ResultTreeEntry* ResultTree::AppendChild(ResultTreeEntry* parent, std::wstring text, int16_t image,
                                         int16_t selectedImage, std::unique_ptr<ResultTreeNode> node)
{
    auto entry = std::make_unique<ResultTreeEntry>();
    entry->Text = std::move(text);
    entry->Image = image;
    entry->SelectedImage = selectedImage;
    // Real entries start unchecked; placeholders below get CheckNone and no node.
    entry->State = CheckUnchecked;
    entry->Node = std::move(node);
    return Insert(parent, std::move(entry));
}

ResultTreeEntry* ResultTree::AppendPlaceholder(ResultTreeEntry* parent, std::wstring text, int16_t image,
                                               int16_t selectedImage)
{
    auto entry = std::make_unique<ResultTreeEntry>();
    entry->Text = std::move(text);
    entry->Image = image;
    entry->SelectedImage = selectedImage;
    entry->State = CheckNone;
    entry->Placeholder = true;
    return Insert(parent, std::move(entry));
}

ResultTreeEntry* ResultTree::FindChildItem(ResultTreeEntry* parent, const std::wstring& text)
{
    // An exact, case-sensitive match; with duplicate texts the first child is found.
    const auto found = parent->ChildByText.find(std::wstring_view(text));
    return found == parent->ChildByText.end() ? nullptr : found->second;
}

static void ReindexRows(ResultTreeEntry* parent, size_t from)
{
    for (size_t row = from; row < parent->Children.size(); ++row)
        parent->Children[row]->Row = static_cast<int32_t>(row);
}

static void RebuildTextIndex(ResultTreeEntry* parent)
{
    parent->ChildByText.clear();
    // The first child of a text wins, as a lookup from the first child on would find it.
    for (const auto& child : parent->Children)
        parent->ChildByText.try_emplace(child->Text, child.get());
}

void ResultTree::RemoveEntry(ResultTreeEntry* entry)
{
    ResultTreeEntry* parent = entry->Parent;
    const int row = entry->Row;
    if (m_observer)
        m_observer->BeginRemove(parent, row, row);
    std::unique_ptr<ResultTreeEntry> removed = std::move(parent->Children[static_cast<size_t>(row)]);
    parent->Children.erase(parent->Children.begin() + row);
    // Every child after the removed one moves up a row and is renumbered.
    ReindexRows(parent, static_cast<size_t>(row));
    const auto indexed = parent->ChildByText.find(removed->Text);
    // Rebuilt only when the index pointed at the removed entry, so a later child of the same text
    // takes its place.
    if (indexed != parent->ChildByText.end() && indexed->second == removed.get())
        RebuildTextIndex(parent);
    if (m_observer)
        m_observer->EndRemove();
    // The nodes go with the entries, after the views let go of them.
    std::vector<std::unique_ptr<ResultTreeEntry>> freed;
    freed.push_back(std::move(removed));
    FreeEntries(std::move(freed));
}

void ResultTree::Clear()
{
    // Nothing to signal on an empty tree; BeginRemove would get the range 0 to -1.
    if (m_top.Children.empty())
        return;
    if (m_observer)
        m_observer->BeginRemove(&m_top, 0, static_cast<int>(m_top.Children.size()) - 1);
    std::vector<std::unique_ptr<ResultTreeEntry>> removed = std::move(m_top.Children);
    // The children and the index go before the entries are freed, since the index's keys view the
    // entries' texts.
    m_top.Children.clear();
    m_top.ChildByText.clear();
    if (m_observer)
        m_observer->EndRemove();
    FreeEntries(std::move(removed));
}

wchar_t LowerChar(wchar_t c)
{
    // ASCII is lowered here; every other code unit is left to the platform's case mapping.
    if (c < 0x80)
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    return ondrevo::platform::LowerCase(c);
}

bool TreeTextLess(const std::wstring& a, const std::wstring& b)
{
    // Case-folded first, a shorter prefix before its longer text, then the exact text: "ABC"
    // before "abc", since 'A' is below 'a'.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const wchar_t la = LowerChar(a[i]);
        const wchar_t lb = LowerChar(b[i]);
        if (la != lb)
            return la < lb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

void ResultTree::SortChildren(ResultTreeEntry* parent)
{
    parent = Parent(parent);
    if (parent->Children.size() < 2)
        return;
    // Checked first, so an ordered list is not reported as reordered.
    const bool sorted =
        std::is_sorted(parent->Children.begin(), parent->Children.end(),
                       [](const auto& a, const auto& b) { return TreeTextLess(a->Text, b->Text); });
    if (sorted)
        return;
    if (m_observer)
        m_observer->BeginReorder(parent);
    // Stable, so identical texts keep their order and the first of a text stays the one the index
    // finds.
    std::stable_sort(parent->Children.begin(), parent->Children.end(),
                     [](const auto& a, const auto& b) { return TreeTextLess(a->Text, b->Text); });
    ReindexRows(parent, 0);
    // Rows and the index are rebuilt together, since every child may have moved.
    RebuildTextIndex(parent);
    if (m_observer)
        m_observer->EndReorder(parent);
}

void ResultTree::SetText(ResultTreeEntry* entry, std::wstring text)
{
    // An unchanged text signals nothing.
    if (entry->Text == text)
        return;
    ResultTreeEntry* parent = entry->Parent;
    // The index views the old text: it goes before the text changes.
    parent->ChildByText.clear();
    entry->Text = std::move(text);
    // The entry keeps its place among its siblings; SortChildren is not called here.
    RebuildTextIndex(parent);
    if (m_observer)
        m_observer->EntryChanged(entry);
}

void ResultTree::SetImages(ResultTreeEntry* entry, int16_t image, int16_t selectedImage)
{
    if (entry->Image == image && entry->SelectedImage == selectedImage)
        return;
    entry->Image = image;
    entry->SelectedImage = selectedImage;
    if (m_observer)
        m_observer->EntryChanged(entry);
}

void ResultTree::ShowState(ResultTreeEntry* entry, uint8_t state)
{
    // An unchanged state signals nothing.
    if (entry->State == state)
        return;
    entry->State = state;
    if (m_observer)
        m_observer->EntryChanged(entry);
}

void ResultTree::RequestExpand(ResultTreeEntry* entry)
{
    // The tree itself changes nothing; the observer decides what expanding does.
    if (m_observer)
        m_observer->ExpandRequested(entry);
}

void ResultTree::ForEachBelow(const ResultTreeEntry* from,
                              const std::function<void(const ResultTreeEntry&)>& visit)
{
    std::vector<const ResultTreeEntry*> pending;
    // Children are pushed in reverse so they pop in row order; from itself is never visited.
    for (auto it = from->Children.rbegin(); it != from->Children.rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        const ResultTreeEntry* entry = pending.back();
        pending.pop_back();
        visit(*entry);
        // Preorder: for A with children A1 and A2, then B, the visits are A, A1, A2, B.
        for (auto it = entry->Children.rbegin(); it != entry->Children.rend(); ++it)
            pending.push_back(it->get());
    }
}

bool ResultTree::IsWithin(const ResultTreeEntry* entry, const ResultTreeEntry* ancestor)
{
    // An entry counts as within itself; a null entry is within nothing.
    for (; entry; entry = entry->Parent)
        if (entry == ancestor)
            return true;
    return false;
}
