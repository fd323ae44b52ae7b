/*
 * Builds the folders tree one run at a time. AddResultSet appends the run's root and forgets the
 * previous run's sources and walk states. AddFile finds or creates the item's source entry and
 * walks its folder path to a folder entry. It then either files the item in that folder's node or,
 * for a found folder, gives the folder its own entry and icons. FinishResultSet prunes entries
 * with nothing below them from the bottom up, sorts each level and adds placeholders. ChildFolder
 * is the walk's step and is told the item's source index through m_walkSourceIndex.
 */
#include "ui/main/models/FoldersTreeBuilder.h"

#include <string_view>

#include "ui/main/models/RunPlaceholderTexts.h"

namespace {
// The text ids from which RunPlaceholderTexts picks this tree's placeholder entries.
const PlaceholderTextIds kPlaceholderIds{"fldftNoDeletedFilesFound",
                                         "fldftDiskCouldNotBeRead",
                                         "fldftSomeSectorsCouldNotBeRead",
                                         "fldftSomeSectorsCouldNotBeReadLogOff",
                                         "fldftFilesNotShown",
                                         "fldftOneSectorCouldNotBeRead",
                                         "fldftOneSectorCouldNotBeReadLogOff"};
}

CFoldersTreeBuilder::CFoldersTreeBuilder(ResultTree& tree, ResultTreeTexts texts)
    : m_tree(tree), m_texts(std::move(texts)),
      m_walk(FolderWalk::Names::AfterSourceName, [this](ResultTreeEntry* parent, const std::wstring& name) {
          // The step reads m_walkSourceIndex, which FolderEntry sets before each walk, so created
          // folders carry the item's source.
          return ChildFolder(parent, name, m_walkSourceIndex);
      })
{
}

void CFoldersTreeBuilder::AddResultSet(ResultSet* run)
{
    auto node = std::make_unique<ResultTreeNode>();
    node->Kind = ResultTreeNodeKind::Root;
    node->Run = run;
    m_root = m_tree.AppendChild(nullptr, RunEntryText(m_texts.Text("fldftSearchResult"), run->StartTime),
                                FoldersImageRun, FoldersImageRun + 1, std::move(node));
    // The cached source entries and walk states point into the previous run's entries, so they
    // start empty for each run.
    m_sources.clear();
    m_walk.Clear();
}

ResultTreeEntry* CFoldersTreeBuilder::SourceEntry(const FoundItem& item)
{
    // The cache keyed by source index spares a search of the root's children for every file.
    const auto cached = m_sources.find(item.SourceIndex);
    if (cached != m_sources.end())
        return cached->second;
    const std::wstring name = m_texts.SourceName(item.SourceIndex);
    // An existing child with the same name is reused, and that entry keeps its node and its
    // SourceIndex.
    ResultTreeEntry* source = ResultTree::FindChildItem(m_root, name);
    if (!source) {
        auto node = std::make_unique<ResultTreeNode>();
        node->Kind = ResultTreeNodeKind::Source;
        node->Run = m_root->Node->Run;
        node->SourceIndex = item.SourceIndex;
        // The root's ChildCount counts its sources; PruneAndSort decrements it for each child
        // entry it removes.
        ++m_root->Node->ChildCount;
        source =
            m_tree.AppendChild(m_root, name, FoldersImageSource, FoldersImageSource + 1, std::move(node));
    }
    m_sources.emplace(item.SourceIndex, source);
    return source;
}

ResultTreeEntry* CFoldersTreeBuilder::ChildFolder(ResultTreeEntry* parent, const std::wstring& name,
                                                  int32_t sourceIndex)
{
    // Looking up by parent and name first lets items with the same folders share their entries.
    if (ResultTreeEntry* child = ResultTree::FindChildItem(parent, name))
        return child;
    auto node = std::make_unique<ResultTreeNode>();
    node->Kind = ResultTreeNodeKind::Folder;
    node->SourceIndex = sourceIndex;
    // ChildCount lets PruneAndSort tell an entry with children from an empty one.
    ++parent->Node->ChildCount;
    return m_tree.AppendChild(parent, name, FoldersImageFolder, FoldersImageFolder + 1, std::move(node));
}

ResultTreeEntry* CFoldersTreeBuilder::FolderEntry(ResultTreeEntry* source, const FoundItem& item)
{
    // This must be set before End, because any step the walk takes reads it; a path already known
    // may take no step at all.
    m_walkSourceIndex = item.SourceIndex;
    return m_walk.End(item.FolderPath, source);
}

void CFoldersTreeBuilder::AddFile(const FileRef& ref, FoundItem& item)
{
    // The position is the entry of the path's last folder name, or the source entry when the path
    // names none.
    ResultTreeEntry* position = FolderEntry(SourceEntry(item), item);
    if (item.IsFolder) {
        // A found folder gets its own entry but no file. If nothing is ever placed below it,
        // pruning removes it again.
        ResultTreeEntry* folder = ChildFolder(position, item.Name, item.SourceIndex);
        const int16_t image =
            item.ItemKind == FoundItemKind::LostFilesFolder ? FoldersImageLostFiles : FoldersImageFoundFolder;
        m_tree.SetImages(folder, image, static_cast<int16_t>(image + 1));
        return;
    }
    position->Node->Files.push_back(ref);
    item.FoldersTreeItem = position;
    // The file's filter-folders handle is cleared, so it names no filter entry.
    item.FilterFoldersTreeItem = nullptr;
}

void CFoldersTreeBuilder::PruneAndSort(ResultTreeEntry* root)
{
    // Children before their parents: the reverse of a depth-first pre-order, without recursion so
    // that deep paths cannot exhaust the stack.
    std::vector<ResultTreeEntry*> order{root};
    // Appending each entry's children while the index moves on lists every entry after its parent.
    // Walking the list backwards therefore reaches every child before its parent.
    for (size_t i = 0; i < order.size(); ++i)
        for (const auto& child : order[i]->Children)
            order.push_back(child.get());
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        ResultTreeEntry* entry = *it;
        // Rows are visited from the end, so removing one does not shift rows still to be visited.
        for (size_t row = entry->Children.size(); row-- > 0;) {
            ResultTreeEntry* child = entry->Children[row].get();
            // Placeholders carry no node and are never pruned.
            if (!child->Node)
                continue;
            // A child's own children were handled first, so ChildCount already reflects their
            // removal. For example, if folder a holds only an empty folder b, b goes, a's count
            // drops from 1 to 0, and a goes too.
            if (!child->Node->Files.empty() || child->Node->ChildCount != 0)
                continue;
            --entry->Node->ChildCount;
            m_tree.RemoveEntry(child);
        }
        m_tree.SortChildren(entry);
    }
    // Only the root's source entries are asked to expand.
    for (const auto& child : root->Children)
        if (child->Node && child->Node->Kind == ResultTreeNodeKind::Source)
            m_tree.RequestExpand(child.get());
}

void CFoldersTreeBuilder::FinishResultSet(ResultSet* run)
{
    if (!m_root)
        return;
    // A run that found nothing has no folder entries to prune.
    if (run->Count() > 0)
        PruneAndSort(m_root);
    for (std::wstring& text : RunPlaceholderTexts(*run, m_texts, kPlaceholderIds))
        m_tree.AppendPlaceholder(m_root, std::move(text), FoldersImagePlaceholder,
                                 FoldersImagePlaceholder + 1);
    m_tree.RequestExpand(m_root);
    // Pruning may have removed entries that the walk states point to.
    m_walk.Clear();
}

void CFoldersTreeBuilder::RemoveLastResultSet()
{
    if (!m_root)
        return;
    // The newest run's entry is removed; the cached sources and walk states pointed into it and
    // are cleared with it.
    m_tree.RemoveEntry(m_root);
    m_root = nullptr;
    m_sources.clear();
    m_walk.Clear();
}

void CFoldersTreeBuilder::Reset()
{
    // Only forgets pointers into the emptied tree and does not touch the tree itself.
    m_root = nullptr;
    m_sources.clear();
    m_walk.Clear();
}

void CFoldersTreeBuilder::UpdateTexts()
{
    for (const auto& root : m_tree.Top()->Children) {
        if (!root->Node || root->Node->Kind != ResultTreeNodeKind::Root)
            continue;
        m_tree.SetText(root.get(),
                       RunEntryText(m_texts.Text("fldftSearchResult"), root->Node->Run->StartTime));
        std::vector<std::wstring> placeholders =
            RunPlaceholderTexts(*root->Node->Run, m_texts, kPlaceholderIds);
        size_t placeholder = 0;
        // Folder names come from the items' paths and keep their text; only placeholders, matched
        // by order, and sources are rewritten.
        for (const auto& child : root->Children) {
            if (child->Placeholder && placeholder < placeholders.size())
                m_tree.SetText(child.get(), std::move(placeholders[placeholder++]));
            else if (child->Node && child->Node->Kind == ResultTreeNodeKind::Source)
                m_tree.SetText(child.get(), m_texts.SourceName(child->Node->SourceIndex));
        }
    }
}
