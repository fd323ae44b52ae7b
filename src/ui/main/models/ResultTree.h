#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/main/models/ResultTreeNode.h"

// One entry of a result tree: a run, source, folder, file-type group or placeholder. Files are never
// entries; they sit in the Files of their container's node.
struct ResultTreeEntry
{
    std::wstring Text;
    int16_t Image = 0;
    int16_t SelectedImage = 0;
    uint8_t State = CheckUnchecked;
    bool Placeholder = false; // "No deleted files found" and its sisters: no node, no check box
    int32_t Row = 0;          // position among the parent's children
    ResultTreeEntry* Parent = nullptr;
    std::unique_ptr<ResultTreeNode> Node; // null for placeholders and for the invisible top
    std::vector<std::unique_ptr<ResultTreeEntry>> Children;
    // Children by exact text, for the lookups of the folder walk. The keys view the children's own
    // texts (only ResultTree writes a text, and it rebuilds the index): a chain of folders with long
    // names would otherwise hold every name twice.
    std::unordered_map<std::wstring_view, ResultTreeEntry*> ChildByText;
};

// What a view of the tree needs to hear about; every call comes on the interface thread.
class IResultTreeObserver
{
public:
    virtual ~IResultTreeObserver() = default;
    virtual void BeginInsert(ResultTreeEntry* parent, int first, int last) = 0;
    virtual void EndInsert() = 0;
    virtual void BeginRemove(ResultTreeEntry* parent, int first, int last) = 0;
    virtual void EndRemove() = 0;
    virtual void BeginReorder(ResultTreeEntry* parent) = 0;
    virtual void EndReorder(ResultTreeEntry* parent) = 0;
    virtual void EntryChanged(ResultTreeEntry* entry) = 0;
    virtual void ExpandRequested(ResultTreeEntry* entry) = 0;
};

// A tree of search results: entries with text, icon pair, check state and node. Top-level entries are
// the children of an invisible top entry. It changes only on the interface thread; a worker may read it
// while nothing changes it.
class ResultTree
{
public:
    ResultTree();
    ~ResultTree();
    ResultTree(const ResultTree&) = delete;
    ResultTree& operator=(const ResultTree&) = delete;

    ResultTreeEntry* Top() { return &m_top; }
    const ResultTreeEntry* Top() const { return &m_top; }
    bool IsEmpty() const { return m_top.Children.empty(); }
    void SetObserver(IResultTreeObserver* observer) { m_observer = observer; }

    // Appends a child with a node (null parent: a top-level entry) and returns it. The caller counts
    // it in the parent node's ChildCount.
    ResultTreeEntry* AppendChild(ResultTreeEntry* parent, std::wstring text, int16_t image,
                                 int16_t selectedImage, std::unique_ptr<ResultTreeNode> node);
    // Appends a placeholder: no node, no check box, not counted.
    ResultTreeEntry* AppendPlaceholder(ResultTreeEntry* parent, std::wstring text, int16_t image,
                                       int16_t selectedImage);
    // The first child whose text equals text exactly, or null.
    static ResultTreeEntry* FindChildItem(ResultTreeEntry* parent, const std::wstring& text);
    // Removes an entry with everything below it; its nodes are freed after the observer heard of it.
    void RemoveEntry(ResultTreeEntry* entry);
    // Removes every entry.
    void Clear();
    // Orders the children of one entry by their texts (case-insensitive, then ordinal).
    void SortChildren(ResultTreeEntry* parent);
    void SetText(ResultTreeEntry* entry, std::wstring text);
    void SetImages(ResultTreeEntry* entry, int16_t image, int16_t selectedImage);
    // Shows a check state; the counters of the parent are the caller's.
    void ShowState(ResultTreeEntry* entry, uint8_t state);
    void RequestExpand(ResultTreeEntry* entry);

    // Every entry below from, depth first (from itself excluded).
    static void ForEachBelow(const ResultTreeEntry* from,
                             const std::function<void(const ResultTreeEntry&)>& visit);
    // True when entry is inside or equal to ancestor.
    static bool IsWithin(const ResultTreeEntry* entry, const ResultTreeEntry* ancestor);

private:
    ResultTreeEntry* Insert(ResultTreeEntry* parent, std::unique_ptr<ResultTreeEntry> entry);
    ResultTreeEntry* Parent(ResultTreeEntry* parent) { return parent ? parent : &m_top; }

    ResultTreeEntry m_top;
    IResultTreeObserver* m_observer = nullptr;
};

// Texts compared case-insensitively (lower case), then by their code units: the order of tree children.
bool TreeTextLess(const std::wstring& a, const std::wstring& b);
// One code unit in lower case, as the program lower-cases texts (ASCII without a library call).
wchar_t LowerChar(wchar_t c);
