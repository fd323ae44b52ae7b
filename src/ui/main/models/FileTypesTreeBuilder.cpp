/*
 * Builds the file-types tree one run at a time. AddResultSet appends the run's root entry and
 * starts fresh group slots. AddFile puts each non-folder file into its group's entry, creating
 * that entry on first use, and marks it for relabelling. FlushPendingLabels writes the counted
 * labels in one pass, and FinishResultSet orders files and adds placeholder entries. Only the
 * newest run's groups are tracked, so files must be added after that run's AddResultSet.
 */
#include "ui/main/models/FileTypesTreeBuilder.h"

#include "formats/FileType.h"
#include "ui/main/models/ResultSorting.h"
#include "ui/main/models/RunPlaceholderTexts.h"

namespace {
// The text ids from which RunPlaceholderTexts picks this tree's placeholder entries.
const PlaceholderTextIds kPlaceholderIds{"fftNoDeletedFilesFound",
                                         "fftDiskCouldNotBeRead",
                                         "fftSomeSectorsCouldNotBeRead",
                                         "fftSomeSectorsCouldNotBeReadLogOff",
                                         "fftFilesNotShown",
                                         "fftOneSectorCouldNotBeRead",
                                         "fftOneSectorCouldNotBeReadLogOff"};
}

CFileTypesTreeBuilder::CFileTypesTreeBuilder(ResultTree& tree, ResultTreeTexts texts, int32_t groupCount)
    : m_tree(tree), m_texts(std::move(texts)), m_groupCount(groupCount)
{
}

void CFileTypesTreeBuilder::AddResultSet(ResultSet* run)
{
    // One slot per group, all null, so the new run gets its own group entries.
    m_groupEntries.assign(static_cast<size_t>(m_groupCount), nullptr);
    auto node = std::make_unique<ResultTreeNode>();
    node->Kind = ResultTreeNodeKind::Root;
    node->Run = run;
    m_root = m_tree.AppendChild(nullptr, RunEntryText(m_texts.Text("fftSearchResult"), run->StartTime),
                                TypesImageRun, TypesImageRun + 1, std::move(node));
    m_pendingLabels.clear();
}

std::wstring CFileTypesTreeBuilder::GroupLabel(const ResultTreeNode& node) const
{
    // Uses the file count at the time of the call; a group holding 12 files reads "<group name>
    // (12)".
    return m_texts.GroupName(node.GroupIndex) + L" (" + std::to_wstring(node.Files.size()) + L")";
}

void CFileTypesTreeBuilder::AddFile(const FileRef& ref, FoundItem& item)
{
    // Folders have no place in this tree. With no current root, as after Reset or
    // RemoveLastResultSet, files are ignored.
    if (item.IsFolder || !m_root)
        return;
    int32_t group = item.ChosenType ? item.ChosenType->GroupIndex : m_groupCount - 1;
    // A file without a chosen type, or whose group lies outside 0 to m_groupCount - 1, goes to the
    // last group: with 6 groups, an index of 9 becomes 5.
    if (group < 0 || group >= m_groupCount)
        group = m_groupCount - 1;
    // A reference into the slot, so a newly created entry is stored for the later files of this
    // group.
    ResultTreeEntry*& entry = m_groupEntries[static_cast<size_t>(group)];
    if (!entry) {
        auto node = std::make_unique<ResultTreeNode>();
        node->Kind = ResultTreeNodeKind::TypeGroup;
        node->GroupIndex = group;
        // The root's ChildCount counts its group entries.
        ++m_root->Node->ChildCount;
        const auto image = static_cast<int16_t>(TypesImageFirstGroup + 2 * group);
        // The entry starts with the bare group name; its counted label is written at the next
        // flush.
        entry = m_tree.AppendChild(m_root, m_texts.GroupName(group), image, image + 1, std::move(node));
        // The root's children are re-sorted as each group appears, so groups stay ordered however
        // files arrive.
        m_tree.SortChildren(m_root);
        m_tree.RequestExpand(m_root);
    }
    entry->Node->Files.push_back(ref);
    item.TypesTreeItem = entry;
    // The file's filter-types handle is cleared here, so it names no filter entry.
    item.FilterTypesTreeItem = nullptr;
    // Its label, with the count it has then, is written at the next flush.
    m_pendingLabels.insert(entry);
}

void CFileTypesTreeBuilder::FlushPendingLabels()
{
    // However many files went into a group since the last flush, it gets one text write; 1000
    // files into one group means one label write.
    for (ResultTreeEntry* entry : m_pendingLabels)
        m_tree.SetText(entry, GroupLabel(*entry->Node));
    m_pendingLabels.clear();
}

std::vector<ResultTreeNode*> CFileTypesTreeBuilder::CurrentGroupNodes() const
{
    std::vector<ResultTreeNode*> nodes;
    for (ResultTreeEntry* entry : m_groupEntries)
        if (entry)
            nodes.push_back(entry->Node.get());
    return nodes;
}

void CFileTypesTreeBuilder::FinishResultSet(ResultSet* run, bool sortFiles)
{
    if (!m_root)
        return;
    if (run->Count() > 0 && sortFiles)
        for (ResultTreeNode* node : CurrentGroupNodes())
            SortNodeFiles(*node, ColumnName, false, {});
    // A run may yield no placeholder texts; each text it does yield becomes a placeholder child of
    // the root.
    for (std::wstring& text : RunPlaceholderTexts(*run, m_texts, kPlaceholderIds))
        m_tree.AppendPlaceholder(m_root, std::move(text), TypesImagePlaceholder, TypesImagePlaceholder + 1);
    m_tree.RequestExpand(m_root);
}

void CFileTypesTreeBuilder::RemoveLastResultSet()
{
    if (!m_root)
        return;
    m_tree.RemoveEntry(m_root);
    m_root = nullptr;
    // With m_root null, AddFile ignores files until the next AddResultSet.
    m_groupEntries.assign(static_cast<size_t>(m_groupCount), nullptr);
    m_pendingLabels.clear();
}

// Only forgets pointers into the emptied tree and does not touch the tree itself.
void CFileTypesTreeBuilder::Reset()
{
    m_root = nullptr;
    m_groupEntries.assign(static_cast<size_t>(m_groupCount), nullptr);
    m_pendingLabels.clear();
}

void CFileTypesTreeBuilder::UpdateTexts()
{
    // Every run's root is rewritten, not just the newest one's.
    for (const auto& root : m_tree.Top()->Children) {
        if (!root->Node || root->Node->Kind != ResultTreeNodeKind::Root)
            continue;
        m_tree.SetText(root.get(), RunEntryText(m_texts.Text("fftSearchResult"), root->Node->Run->StartTime));
        std::vector<std::wstring> placeholders =
            RunPlaceholderTexts(*root->Node->Run, m_texts, kPlaceholderIds);
        size_t placeholder = 0;
        for (const auto& child : root->Children) {
            // Placeholder entries are matched to the fresh texts by their order; entries beyond
            // the texts keep their old text.
            if (child->Placeholder && placeholder < placeholders.size())
                m_tree.SetText(child.get(), std::move(placeholders[placeholder++]));
            else if (child->Node && child->Node->Kind == ResultTreeNodeKind::TypeGroup)
                m_tree.SetText(child.get(), GroupLabel(*child->Node));
        }
    }
    // Every group label has just been rewritten with its current count, so nothing is left to
    // flush.
    m_pendingLabels.clear();
}
