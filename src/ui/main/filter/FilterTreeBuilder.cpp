/*
 * Builds the filtered results tree one run at a time, in a folders layout or a file-types layout
 * (m_view nonzero). BeginRun resets the per-run caches and adds the run's root entry. PlaceFile
 * puts each file under its source and folder chain or under its type group, counts it and passes
 * check states upward. EndRun updates the group labels, sorts, and adds a placeholder when nothing
 * matched. Clear drops the tree together with the items' pointers into it and zeroes the filtered
 * counters.
 */
#include "ui/main/filter/FilterTreeBuilder.h"

#include "formats/FileType.h"
#include "ui/main/models/FileTypesTreeBuilder.h"
#include "ui/main/models/FoldersTreeBuilder.h"
#include "ui/main/models/ResultSorting.h"

#include <string_view>

// m_walk finds or creates each folder level through ChildFolder, which reads m_walkSourceIndex.
CFilterTreeBuilder::CFilterTreeBuilder(ResultTree& tree, ResultTreeTexts texts, int32_t groupCount,
                                       ResultCounters& counters)
    : m_tree(tree), m_texts(std::move(texts)), m_groupCount(groupCount), m_counters(counters),
      m_walk(FolderWalk::Names::AfterSourceName,
             [this](ResultTreeEntry* parent, const std::wstring& name) { return ChildFolder(parent, name); })
{
}

ResultTreeEntry* CFilterTreeBuilder::AppendNode(ResultTreeEntry* parent, std::wstring text, int16_t image,
                                                std::unique_ptr<ResultTreeNode> node)
{
    // The parent's ChildCount goes up before the child is appended.
    if (parent != nullptr)
        ++parent->Node->ChildCount;
    ResultTreeEntry* entry =
        m_tree.AppendChild(parent, std::move(text), image, static_cast<int16_t>(image + 1), std::move(node));
    // A new unchecked child can turn a checked parent into a partly checked one.
    if (parent != nullptr)
        RefreshStates(parent);
    return entry;
}

void CFilterTreeBuilder::BeginRun(ResultSet* run)
{
    // One empty slot per type group for the new run.
    m_groups.assign(static_cast<size_t>(m_groupCount), nullptr);
    m_staleLabels.clear();
    m_sources.clear();
    m_walk.Clear();
    auto node = std::make_unique<ResultTreeNode>();
    node->Kind = ResultTreeNodeKind::Root;
    node->Run = run;
    const bool types = m_view != 0;
    // The root text uses a key chosen by the layout and the run's start time.
    m_root = AppendNode(
        nullptr, RunEntryText(m_texts.Text(types ? "fftSearchResult" : "fldftSearchResult"), run->StartTime),
        static_cast<int16_t>(types ? int16_t{TypesImageRun} : int16_t{FoldersImageRun}), std::move(node));
}

ResultTreeEntry* CFilterTreeBuilder::SourceEntry(const FoundItem& item)
{
    // The cache saves a search of the root's children for every file of a source already seen in
    // this run.
    if (const auto cached = m_sources.find(item.SourceIndex); cached != m_sources.end())
        return cached->second;
    const std::wstring name = m_texts.SourceName(item.SourceIndex);
    // An existing entry with the same name is reused rather than duplicated.
    ResultTreeEntry* source = ResultTree::FindChildItem(m_root, name);
    if (source == nullptr) {
        auto node = std::make_unique<ResultTreeNode>();
        node->Kind = ResultTreeNodeKind::Source;
        node->Run = m_root->Node->Run;
        node->SourceIndex = item.SourceIndex;
        source = AppendNode(m_root, name, FoldersImageSource, std::move(node));
    }
    m_sources.emplace(item.SourceIndex, source);
    return source;
}

ResultTreeEntry* CFilterTreeBuilder::FolderEntry(ResultTreeEntry* source, const FoundItem& item)
{
    // Must be set before End, because ChildFolder stamps new folder nodes with it.
    m_walkSourceIndex = item.SourceIndex;
    return m_walk.End(item.FolderPath, source);
}

ResultTreeEntry* CFilterTreeBuilder::ChildFolder(ResultTreeEntry* parent, const std::wstring& name)
{
    // A folder that already exists under the parent is reused.
    if (ResultTreeEntry* child = ResultTree::FindChildItem(parent, name))
        return child;
    auto node = std::make_unique<ResultTreeNode>();
    node->Kind = ResultTreeNodeKind::Folder;
    node->SourceIndex = m_walkSourceIndex;
    return AppendNode(parent, name, FoldersImageFolder, std::move(node));
}

std::wstring CFilterTreeBuilder::GroupLabel(const ResultTreeNode& node) const
{
    // Example: a group holding three files is labelled "<group name> (3)".
    return m_texts.GroupName(node.GroupIndex) + L" (" + std::to_wstring(node.Files.size()) + L")";
}

ResultTreeEntry* CFilterTreeBuilder::GroupEntry(const FoundItem& item)
{
    // A file with no chosen type, or with a group index out of range, goes to the last group: with
    // 5 groups, index 7 becomes 4.
    int32_t group = item.ChosenType != nullptr ? item.ChosenType->GroupIndex : m_groupCount - 1;
    if (group < 0 || group >= m_groupCount)
        group = m_groupCount - 1;
    ResultTreeEntry*& entry = m_groups[static_cast<size_t>(group)];
    if (entry == nullptr) {
        auto node = std::make_unique<ResultTreeNode>();
        node->Kind = ResultTreeNodeKind::TypeGroup;
        node->GroupIndex = group;
        entry = AppendNode(m_root, m_texts.GroupName(group),
                           static_cast<int16_t>(TypesImageFirstGroup + 2 * group), std::move(node));
        // Sorting as each group appears keeps the root's children in order throughout the run.
        m_tree.SortChildren(m_root);
        m_tree.RequestExpand(m_root);
    }
    return entry;
}

bool CFilterTreeBuilder::PlaceFile(const FileRef& ref)
{
    FoundItem& item = ref.Item();
    // Folders are never placed, and nothing is placed before BeginRun or when there are no groups.
    if (item.IsFolder || m_root == nullptr || m_groupCount <= 0)
        return false;
    ResultTreeEntry* entry = m_view != 0 ? GroupEntry(item) : FolderEntry(SourceEntry(item), item);
    ResultTreeNode& node = *entry->Node;
    node.Files.push_back(ref);
    if (m_view != 0) {
        item.FilterTypesTreeItem = entry;
        // A label is queued for refresh at the group's first file or when the last queued entry is
        // another group, so a run of files into one group queues it once.
        if (node.Files.size() == 1 || m_staleLabels.empty() || m_staleLabels.back() != entry)
            m_staleLabels.push_back(entry);
    } else {
        item.FilterFoldersTreeItem = entry;
    }
    CountFilteredFile(m_counters, item);
    // Selected files add to the entry's checked count before the states are refreshed.
    if (item.Selected)
        ++node.CheckedFiles;
    // Updates the state of the file's entry and of every level above it.
    RefreshStates(entry);
    return true;
}

void CFilterTreeBuilder::UpdateGroupLabels()
{
    for (ResultTreeEntry* entry : m_staleLabels)
        m_tree.SetText(entry, GroupLabel(*entry->Node));
    m_staleLabels.clear();
}

void CFilterTreeBuilder::RefreshStates(ResultTreeEntry* entry)
{
    // Every level up to the run: a parent's counts may have changed without its child's state.
    for (; entry != nullptr && entry->Node; entry = entry->Parent) {
        const uint8_t shown = entry->State;
        const TreeCheckState state = NodeCheckState(*entry->Node);
        // An unchanged level still moves on to its parent, since that parent's counts may have
        // changed by other means.
        if (state == shown)
            continue;
        if (ResultTreeEntry* parent = entry->Parent; parent != nullptr && parent->Node) {
            ResultTreeNode& counts = *parent->Node;
            // Bools add as 0 or 1: a child going from partial to checked gives CheckedChildren +1
            // and PartialChildren -1.
            counts.CheckedChildren += (state == CheckChecked) - (shown == CheckChecked);
            counts.PartialChildren += (state == CheckPartial) - (shown == CheckPartial);
        }
        m_tree.ShowState(entry, state);
    }
}

void CFilterTreeBuilder::SortBelow(ResultTreeEntry* root)
{
    // Breadth-first list built by index, because push_back would invalidate iterators into order.
    std::vector<ResultTreeEntry*> order{root};
    for (size_t i = 0; i < order.size(); ++i)
        for (const auto& child : order[i]->Children)
            order.push_back(child.get());
    for (ResultTreeEntry* entry : order)
        m_tree.SortChildren(entry);
    // Only the source entries directly under the run root are expanded.
    for (const auto& child : root->Children)
        if (child->Node && child->Node->Kind == ResultTreeNodeKind::Source)
            m_tree.RequestExpand(child.get());
}

void CFilterTreeBuilder::EndRun(ResultSet* /*run*/)
{
    if (m_root == nullptr)
        return;
    UpdateGroupLabels();
    const bool types = m_view != 0;
    // A run with no matching file shows a placeholder entry instead of an empty root.
    if (m_root->Children.empty()) {
        const int16_t image = types ? int16_t{TypesImagePlaceholder} : int16_t{FoldersImagePlaceholder};
        m_tree.AppendPlaceholder(m_root, m_texts.Text("ffltNoDeletedFilesMatchFilterOptions"), image,
                                 static_cast<int16_t>(image + 1));
    } else if (types) {
        // In the types layout only the file lists of the groups are sorted; the groups themselves
        // were sorted as they were added.
        for (ResultTreeEntry* group : m_groups)
            if (group != nullptr)
                SortNodeFiles(*group->Node, 0, false, {});
    } else {
        SortBelow(m_root);
    }
    // Final refresh of the root after placeholder and sorting.
    RefreshStates(m_root);
    m_tree.RequestExpand(m_root);
}

void CFilterTreeBuilder::ClearFileHandles()
{
    // Every file's pointers into the filtered tree are reset while the entries and their file
    // lists are still reachable.
    ResultTree::ForEachBelow(m_tree.Top(), [](const ResultTreeEntry& entry) {
        if (!entry.Node)
            return;
        for (const FileRef& ref : entry.Node->Files) {
            FoundItem& item = ref.Item();
            item.FilterFoldersTreeItem = nullptr;
            item.FilterTypesTreeItem = nullptr;
        }
    });
}

void CFilterTreeBuilder::Clear()
{
    // Must come before m_tree.Clear, which removes the entries this walks.
    ClearFileHandles();
    m_tree.Clear();
    m_root = nullptr;
    m_groups.assign(static_cast<size_t>(m_groupCount), nullptr);
    m_staleLabels.clear();
    m_sources.clear();
    m_walk.Clear();
    // Counters zeroed with the tree, since no file is filtered any more.
    m_counters.FilteredCount = 0;
    m_counters.FilteredSize = 0;
}

void CFilterTreeBuilder::UpdateTexts()
{
    const bool types = m_view != 0;
    // Rewrites the texts of every run root and of its placeholder, sources and groups from
    // m_texts; folder names are left as they are.
    for (const auto& root : m_tree.Top()->Children) {
        if (!root->Node || root->Node->Kind != ResultTreeNodeKind::Root)
            continue;
        m_tree.SetText(root.get(), RunEntryText(m_texts.Text(types ? "fftSearchResult" : "fldftSearchResult"),
                                                root->Node->Run->StartTime));
        for (const auto& child : root->Children) {
            if (child->Placeholder)
                m_tree.SetText(child.get(), m_texts.Text("ffltNoDeletedFilesMatchFilterOptions"));
            else if (child->Node && child->Node->Kind == ResultTreeNodeKind::Source)
                m_tree.SetText(child.get(), m_texts.SourceName(child->Node->SourceIndex));
            else if (child->Node && child->Node->Kind == ResultTreeNodeKind::TypeGroup)
                m_tree.SetText(child.get(), GroupLabel(*child->Node));
        }
    }
}
