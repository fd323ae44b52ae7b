#pragma once

#include "ui/main/models/CheckChangeSet.h"

// The tri-state check marks of the result trees: a check on an entry selects or deselects every file
// below it, marks the entries below, re-evaluates those above and brings the same files' nodes in the
// other trees up to date. Everything is recorded in a change set; nothing here writes to the trees.
class CheckMarkPropagation
{
public:
    CheckMarkPropagation(const ResultTrees& trees, CheckChangeSet& changes) : m_trees(trees), m_changes(changes) {}

    // A click on an entry's check box: partly checked or unchecked entries become checked, checked
    // ones unchecked. Returns the new value.
    bool Click(TreeRole role, ResultTreeEntry* entry);
    void OnTreeItemCheck(TreeRole role, ResultTreeEntry* entry, bool checked);
    void CheckTreeItem(TreeRole role, ResultTreeEntry* entry, bool checked);
    void UpdateParentsStatus(TreeRole role, ResultTreeEntry* entry);
    void CheckSiblings(TreeRole role, ResultTreeEntry* entry, bool checked);
    // The file's selected flag changed (adjust) or the file was just placed in that tree.
    void OnFileChecked(TreeRole role, const FoundItem& item, bool checked, bool adjust);
    // One file selected or deselected from the list: its accounting and all three trees.
    void SetFileFromList(FoundItem& item, bool checked);
    void SetCheckState(TreeRole role, ResultTreeEntry* entry, uint8_t state);

private:
    ResultTree* TreeOf(TreeRole role) const;
    ResultTreeEntry* EntryOf(TreeRole role, const FoundItem& item) const;

    ResultTrees m_trees;
    CheckChangeSet& m_changes;
};
