/*
 * Spreads a check on one result-tree entry through a change set. Click flips the entry's recorded
 * state and hands it to OnTreeItemCheck, which works in three steps: CheckTreeItem marks the entry
 * and selects or deselects its node's files, UpdateParentsStatus re-evaluates its ancestors, and
 * CheckSiblings repeats CheckTreeItem on every entry below it. Each file that changes is passed to
 * OnFileChecked for the other two trees, which moves that tree's node file count and re-evaluates
 * the entry there and above it. In this file every recorded state change goes through
 * SetCheckState, which keeps each parent node's child counts in step.
 */
#include "ui/main/models/CheckMarkPropagation.h"

#include "disk/FoundItem.h"
#include "foundation/LogFile.h"

namespace {

// Each operation names itself in the debug log modes.
void LogOperation(const char* name)
{
    if (theLog.IsDebugMode())
        theLog.Printf("In %s", name);
}

} // namespace

// Maps a role to one of the three trees in m_trees. A value outside the three cases yields null,
// and OnFileChecked treats that as no such tree.
ResultTree* CheckMarkPropagation::TreeOf(TreeRole role) const
{
    switch (role) {
    case TreeRole::Folders:
        return m_trees.Folders;
    case TreeRole::Types:
        return m_trees.Types;
    case TreeRole::Filter:
        return m_trees.Filter;
    }
    return nullptr;
}

ResultTreeEntry* CheckMarkPropagation::EntryOf(TreeRole role, const FoundItem& item) const
{
    ResultTreeItem handle = nullptr;
    switch (role) {
    case TreeRole::Folders:
        handle = item.FoldersTreeItem;
        break;
    case TreeRole::Types:
        handle = item.TypesTreeItem;
        break;
    case TreeRole::Filter:
        // The filter tree is arranged either by types or by folders, so the file's handle comes
        // from the filter field that matches the current arrangement.
        handle = m_trees.FilterByTypes ? item.FilterTypesTreeItem : item.FilterFoldersTreeItem;
        break;
    }
    return static_cast<ResultTreeEntry*>(handle);
}

// Before recording the new state, moves the entry between its parent node's checked and partial
// child counts. For example, checked to partial decrements CheckedChildren and increments
// PartialChildren. NodeState can then judge the parent from its counts without visiting siblings.
void CheckMarkPropagation::SetCheckState(TreeRole role, ResultTreeEntry* entry, uint8_t state)
{
    const uint8_t old = m_changes.StateOf(entry);
    // An unchanged state returns here, so the parent's counts are never moved twice for one
    // change.
    if (old == state)
        return;
    ResultTreeEntry* parent = entry->Parent;
    if (parent && parent->Node) {
        CheckChangeSet::NodeCounts& counts = m_changes.Counts(parent->Node.get());
        if (old == CheckChecked)
            --counts.CheckedChildren;
        else if (old == CheckPartial)
            --counts.PartialChildren;
        if (state == CheckChecked)
            ++counts.CheckedChildren;
        else if (state == CheckPartial)
            ++counts.PartialChildren;
    }
    // TreeOf must yield a tree for this role, since the result is dereferenced.
    m_changes.SetState(*TreeOf(role), entry, state);
}

void CheckMarkPropagation::CheckTreeItem(TreeRole role, ResultTreeEntry* entry, bool checked)
{
    LogOperation("CheckTreeItem");
    // An entry already at the target, or one without a node such as a placeholder, is left alone.
    if (m_changes.StateOf(entry) == (checked ? CheckChecked : CheckUnchecked))
        return;
    if (!entry->Node)
        return;
    SetCheckState(role, entry, checked ? CheckChecked : CheckUnchecked);
    ResultTreeNode& node = *entry->Node;
    for (const FileRef& ref : node.Files) {
        FoundItem& item = ref.Item();
        // Only files not yet at the target are selected through the change set. The other two
        // trees then move their node's count by one with adjust set.
        if (item.Selected == checked)
            continue;
        m_changes.SelectFile(item, checked);
        for (TreeRole other : {TreeRole::Folders, TreeRole::Types, TreeRole::Filter})
            if (other != role)
                OnFileChecked(other, item, checked, true);
    }
    // After the loop every file of the node has the target value, so the count is all or none: a
    // node of 5 files gets 5 when checked and 0 when unchecked.
    m_changes.Counts(&node).CheckedFiles = checked ? static_cast<int32_t>(node.Files.size()) : 0;
}

void CheckMarkPropagation::UpdateParentsStatus(TreeRole role, ResultTreeEntry* entry)
{
    LogOperation("UpdateParentsStatus");
    // An ancestor whose state stays leaves the counts above it as they were, so the walk ends there:
    // one file after another in a chain thousands of folders deep would otherwise walk the whole chain
    // each time.
    for (ResultTreeEntry* ancestor = entry->Parent; ancestor && ancestor->Node; ancestor = ancestor->Parent) {
        // The ancestor's state is judged from counts that SetCheckState on the entry below has
        // just updated.
        const TreeCheckState state = m_changes.NodeState(ancestor->Node.get());
        if (state == m_changes.StateOf(ancestor))
            break;
        SetCheckState(role, ancestor, state);
    }
}

void CheckMarkPropagation::CheckSiblings(TreeRole role, ResultTreeEntry* entry, bool checked)
{
    LogOperation("CheckSiblings");
    // Depth first in tree order, without recursion: folder trees can be deep.
    std::vector<ResultTreeEntry*> pending;
    // Children are pushed in reverse, so popping from the back visits the first child first,
    // giving tree order.
    for (auto it = entry->Children.rbegin(); it != entry->Children.rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        ResultTreeEntry* child = pending.back();
        pending.pop_back();
        // Each descendant's SetCheckState also updates its parent's counts, and that parent lies
        // inside this subtree.
        CheckTreeItem(role, child, checked);
        for (auto it = child->Children.rbegin(); it != child->Children.rend(); ++it)
            pending.push_back(it->get());
    }
}

void CheckMarkPropagation::OnTreeItemCheck(TreeRole role, ResultTreeEntry* entry, bool checked)
{
    LogOperation("OnTreeItemCheck");
    CheckTreeItem(role, entry, checked);
    UpdateParentsStatus(role, entry);
    CheckSiblings(role, entry, checked);
}

bool CheckMarkPropagation::Click(TreeRole role, ResultTreeEntry* entry)
{
    LogOperation("CheckTreeItemsThreadProc");
    // Any state other than checked, including partial, leads to checking.
    const bool checked = m_changes.StateOf(entry) != CheckChecked;
    OnTreeItemCheck(role, entry, checked);
    return checked;
}

void CheckMarkPropagation::OnFileChecked(TreeRole role, const FoundItem& item, bool checked, bool adjust)
{
    LogOperation("OnFileChecked");
    if (!TreeOf(role))
        return;
    ResultTreeEntry* entry = EntryOf(role, item);
    if (!entry || !entry->Node)
        return;
    // With adjust set, the file's selected flag has just changed, so the node's checked files move
    // by exactly one.
    if (adjust)
        m_changes.Counts(entry->Node.get()).CheckedFiles += checked ? 1 : -1;
    const TreeCheckState state = m_changes.NodeState(entry->Node.get());
    // If the re-evaluated state is the same as the recorded one, nothing above it can change, so
    // the ancestors are not visited.
    if (state == m_changes.StateOf(entry))
        return;
    SetCheckState(role, entry, state);
    UpdateParentsStatus(role, entry);
}

void CheckMarkPropagation::SetFileFromList(FoundItem& item, bool checked)
{
    if (item.Selected == checked)
        return;
    m_changes.SelectFile(item, checked);
    // No tree started this change, so all three trees are told, unlike in CheckTreeItem, which
    // skips its own.
    for (TreeRole role : {TreeRole::Folders, TreeRole::Types, TreeRole::Filter})
        OnFileChecked(role, item, checked, true);
}
