#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ResultSet.h"
#include "formats/FileTypes.h"
#include "foundation/LanguageManager.h"
#include "ui/main/models/CheckMarkPropagation.h"
#include "ui/main/models/ResultsIntake.h"

// A found item made in code.
inline FoundItem MakeItem(const std::wstring& folderPath, const std::wstring& name, uint64_t size = 1024,
                          int32_t sourceIndex = 0)
{
    FoundItem item;
    item.Deleted = true;
    item.FolderPath = folderPath;
    item.Name = name;
    item.Size = size;
    item.SourceIndex = sourceIndex;
    item.TimeFormat = FileSystemKind::NTFS;
    item.ChosenType = theFileTypes.FindByFileName(name);
    return item;
}

inline FoundItem MakeFolder(const std::wstring& folderPath, const std::wstring& name,
                            FoundItemKind kind = FoundItemKind::Folder)
{
    FoundItem item = MakeItem(folderPath, name, 0);
    item.IsFolder = true;
    item.ItemKind = kind;
    item.ChosenType = nullptr;
    return item;
}

// Test texts: the English language file, sources named "Source <index>".
inline ResultTreeTexts TestTreeTexts()
{
    if (theLanguageManager.GetLanguageCount() == 0)
        theLanguageManager.LoadDefaultLanguage();
    ResultTreeTexts texts = ResultTreeTexts::Program();
    texts.SourceName = [](int32_t index) { return L"Source " + std::to_wstring(index); };
    return texts;
}

// The Folders and File Types trees with their intake and counters, as the main window holds them.
struct ResultTreesHarness
{
    ResultTree Folders;
    ResultTree Types;
    ResultTree Filter;
    ResultCounters Counters;
    SelectedFilesPerDrive PerDrive;
    ResultSetList RunList;
    CResultsIntake Intake{Folders, Types, TestTreeTexts(), theFileTypes.GetLastGroupIndex() + 1, Counters, RunList};

    ResultTrees Trees() { return {&Folders, &Types, &Filter, false}; }

    // A whole run, begun, taken in and ended.
    std::shared_ptr<ResultSet> AddRun(const std::vector<FoundItem>& items, bool end = true)
    {
        auto run = std::make_shared<ResultSet>(133'000'000'000'000'000ULL + RunList.Count());
        RunList.Append(run);
        Intake.Begin(run);
        for (const FoundItem& item : items)
            run->Append(item);
        Intake.TakeFound(run, run->Count());
        if (end)
            Intake.End(run);
        return run;
    }

    // A click on an entry's check box, applied as the interface thread applies the worker's result.
    void Click(TreeRole role, ResultTreeEntry* entry)
    {
        CheckChangeSet changes;
        CheckMarkPropagation(Trees(), changes).Click(role, entry);
        changes.Apply(Counters, PerDrive);
    }

    void ToggleFile(FoundItem& item)
    {
        CheckChangeSet changes;
        CheckMarkPropagation(Trees(), changes).SetFileFromList(item, !item.Selected);
        changes.Apply(Counters, PerDrive);
    }
};

// The entry reached by child texts from the top, or null.
inline ResultTreeEntry* EntryAt(ResultTree& tree, std::initializer_list<std::wstring> texts)
{
    ResultTreeEntry* entry = tree.Top();
    for (const std::wstring& text : texts) {
        entry = ResultTree::FindChildItem(entry, text);
        if (!entry)
            return nullptr;
    }
    return entry;
}

// The tree as text, one line per entry: indent, text, image, state, files of its node.
inline std::wstring DumpTree(const ResultTree& tree)
{
    std::wstring dump;
    std::function<void(const ResultTreeEntry&, int)> walk = [&](const ResultTreeEntry& entry, int depth) {
        for (const auto& child : entry.Children) {
            dump += std::wstring(static_cast<size_t>(depth) * 2, L' ') + child->Text + L" i" +
                    std::to_wstring(child->Image) + L" s" + std::to_wstring(child->State);
            if (child->Node)
                dump += L" f" + std::to_wstring(child->Node->Files.size());
            dump += L"\n";
            walk(*child, depth + 1);
        }
    };
    walk(*tree.Top(), 0);
    return dump;
}

// Checks every node's counts against its files and children, and every state against the rule.
inline void ExpectTreeInvariant(const ResultTree& tree)
{
    ResultTree::ForEachBelow(tree.Top(), [&](const ResultTreeEntry& entry) {
        if (!entry.Node) {
            EXPECT_EQ(entry.State, CheckNone) << "placeholder " << std::string(entry.Text.begin(), entry.Text.end());
            return;
        }
        const ResultTreeNode& node = *entry.Node;
        int32_t selected = 0, checked = 0, partial = 0, withNode = 0;
        for (const FileRef& ref : node.Files)
            selected += ref.Item().Selected ? 1 : 0;
        for (const auto& child : entry.Children) {
            withNode += child->Node ? 1 : 0;
            checked += child->State == CheckChecked ? 1 : 0;
            partial += child->State == CheckPartial ? 1 : 0;
        }
        const std::string name(entry.Text.begin(), entry.Text.end());
        EXPECT_EQ(node.CheckedFiles, selected) << name;
        EXPECT_EQ(node.CheckedChildren, checked) << name;
        EXPECT_EQ(node.PartialChildren, partial) << name;
        EXPECT_EQ(node.ChildCount, withNode) << name;
        if (!node.Files.empty() || withNode != 0) {
            EXPECT_EQ(entry.State, NodeCheckState(node)) << name;
        }
    });
}
