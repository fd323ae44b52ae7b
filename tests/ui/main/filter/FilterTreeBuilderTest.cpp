// The Filter tree in both layouts: only the way to matching files, groups with their counts, the
// placeholder, the filtered counters, and check marks that agree with the selected files throughout.
#include "ui/main/filter/FilterTreeBuilder.h"
#include "engine/ResultSet.h"
#include "formats/FileType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Builds texts that keep every resource id readable: an id comes back as itself widened, sources
// read "Disk<n>" and groups "G<n>". The expected dumps can therefore spell ids such as
// "fldftSearchResult" and group labels such as "G1" directly.
ResultTreeTexts Texts()
{
    ResultTreeTexts texts;
    // The iterator-range constructor copies each narrow char into a wchar_t. That is enough for
    // the plain ASCII ids used here.
    texts.Text = [](const char* id) { return std::wstring(id, id + std::strlen(id)); };
    texts.SourceName = [](int32_t index) { return L"Disk" + std::to_wstring(index); };
    texts.GroupName = [](int32_t group) { return L"G" + std::to_wstring(group); };
    return texts;
}

// Tree and Counters are declared before Builder, so they are constructed before the builder
// receives them. The builder is told there are 5 groups, which matches the five entries in Types.
struct Fixture
{
    std::shared_ptr<ResultSet> Run = std::make_shared<ResultSet>(0);
    // Add stores pointers to elements of this vector in each item's ChosenType. The vector must
    // keep its size after the first Add.
    std::vector<FileType> Types = std::vector<FileType>(5);
    ResultTree Tree;
    ResultCounters Counters;
    CFilterTreeBuilder Builder{Tree, Texts(), 5, Counters};

    Fixture()
    {
        // Type g gets group g, so the group passed to Add is the number shown in the "G<g>" label.
        for (int g = 0; g < 5; ++g)
            Types[static_cast<size_t>(g)].GroupIndex = g;
    }

    // Appends an item from source 0 to Run and returns its index, for use in a FileRef. A group of
    // -1 leaves the item without a type; the types test expects such an item under G4.
    uint32_t Add(const std::wstring& folderPath, const std::wstring& name, int group, bool selected,
                 uint64_t size = 100)
    {
        FoundItem item;
        item.Name = name;
        item.FolderPath = folderPath;
        item.SourceIndex = 0;
        item.Size = size;
        item.Selected = selected;
        item.ChosenType = group >= 0 ? &Types[static_cast<size_t>(group)] : nullptr;
        return static_cast<uint32_t>(Run->Append(item));
    }
};

// "text [state] (files)" per entry, indented by depth.
std::string Dump(const ResultTree& tree)
{
    std::string out;
    // The lambda is held in a std::function so it can call itself. Only the top's descendants are
    // printed, and the top's own children start at depth 0.
    std::function<void(const ResultTreeEntry&, int)> visit = [&](const ResultTreeEntry& entry, int depth) {
        for (const auto& child : entry.Children) {
            // A run's entry is named by its label alone; its time is the display's business.
            std::wstring wide = child->Text.substr(0, child->Text.find(L" ["));
            std::string text(wide.begin(), wide.end());
            out += std::string(static_cast<size_t>(depth) * 2, ' ') + text + " [" +
                   std::to_string(child->State) + "]";
            // A count is printed only when the entry's node holds files. In the folders test,
            // "Disk0 [3]" has only a subfolder and shows no count.
            if (child->Node && !child->Node->Files.empty())
                out += " (" + std::to_string(child->Node->Files.size()) + ")";
            out += "\n";
            visit(*child, depth + 1);
        }
    };
    visit(*tree.Top(), 0);
    return out;
}

// Every node's shown state is the one its files and children give.
void ExpectMarksAgree(const ResultTree& tree)
{
    // Placeholder entries have no node and are skipped. For the others, selected files and checked
    // or partial children are recounted and fed to NodeCheckState.
    ResultTree::ForEachBelow(tree.Top(), [](const ResultTreeEntry& entry) {
        if (!entry.Node)
            return;
        int32_t checkedFiles = 0, checked = 0, partial = 0, children = 0;
        for (const FileRef& ref : entry.Node->Files)
            checkedFiles += ref.Item().Selected ? 1 : 0;
        for (const auto& child : entry.Children) {
            // A child without a node, such as a placeholder, does not count among the children.
            if (!child->Node)
                continue;
            ++children;
            checked += child->State == CheckChecked;
            partial += child->State == CheckPartial;
        }
        EXPECT_EQ(entry.State, NodeCheckState(static_cast<int32_t>(entry.Node->Files.size()), checkedFiles,
                                              children, checked, partial))
            << std::string(entry.Text.begin(), entry.Text.end());
    });
}

TEST(FilterTreeBuilder, FoldersLayoutHoldsOnlyTheWayToMatchingFiles)
{
    Fixture f;
    // a.txt (10 bytes, selected) sits one folder below c.txt (20 bytes, unselected). Placing c
    // first means a's deeper folder must be added under an existing "docs" entry.
    const uint32_t a = f.Add(L"Disk0:\\docs\\old\\", L"a.txt", 1, true, 10);
    f.Add(L"Disk0:\\pics\\", L"b.jpg", 0, false); // not placed: the filter rejected it
    const uint32_t c = f.Add(L"Disk0:\\docs\\", L"c.txt", 1, false, 20);
    f.Builder.SetView(0);
    f.Builder.BeginRun(f.Run.get());
    // Placing c first, and the check after each placement, show the marks staying right as the
    // tree grows.
    EXPECT_TRUE(f.Builder.PlaceFile({f.Run.get(), c}));
    ExpectMarksAgree(f.Tree);
    EXPECT_TRUE(f.Builder.PlaceFile({f.Run.get(), a}));
    ExpectMarksAgree(f.Tree);
    f.Builder.EndRun(f.Run.get());

    // "old" holds only the selected a.txt and reads 2. "docs" mixes the unselected c.txt with that
    // child and reads 3, and the states above it read 3 as well.
    EXPECT_EQ(Dump(f.Tree), "fldftSearchResult [3]\n"
                            "  Disk0 [3]\n"
                            "    docs [3] (1)\n"
                            "      old [2] (1)\n")
        << Dump(f.Tree);
    // Only placed files count. 10 + 20 = 30, and b.jpg's 100 bytes are left out.
    EXPECT_EQ(f.Counters.FilteredCount, 2);
    EXPECT_EQ(f.Counters.FilteredSize, 30u);
    EXPECT_NE(f.Run->At(a).FilterFoldersTreeItem, nullptr);
    EXPECT_EQ(f.Run->At(a).FoldersTreeItem, nullptr) << "the Folders tree's handle is not the filter's";
    ExpectMarksAgree(f.Tree);
}

TEST(FilterTreeBuilder, TypesLayoutCountsGroupsAndReEvaluatesTheRun)
{
    Fixture f;
    const uint32_t picture = f.Add(L"Disk0:\\", L"b.jpg", 0, true);
    const uint32_t text = f.Add(L"Disk0:\\", L"z.txt", 1, false);
    const uint32_t other = f.Add(L"Disk0:\\", L"a.txt", 1, false);
    // "noise" has no type. The expected dump puts it under G4, the last of the five groups.
    const uint32_t untyped = f.Add(L"Disk0:\\", L"noise", -1, false);
    f.Builder.SetView(1);
    f.Builder.BeginRun(f.Run.get());
    for (uint32_t index : {picture, text, other, untyped})
        f.Builder.PlaceFile({f.Run.get(), index});
    // Group labels gain their file counts, "G1 (2)" for z.txt and a.txt, only after this call.
    f.Builder.UpdateGroupLabels();
    ExpectMarksAgree(f.Tree);
    f.Builder.EndRun(f.Run.get());

    EXPECT_EQ(Dump(f.Tree), "fftSearchResult [3]\n"
                            "  G0 (1) [2] (1)\n"
                            "  G1 (2) [1] (2)\n"
                            "  G4 (1) [1] (1)\n")
        << Dump(f.Tree);
    // Children[0] is the run's entry and its second child is G1. a.txt was placed after z.txt yet
    // comes first once EndRun has ordered the files by name.
    const ResultTreeNode& group = *f.Tree.Top()->Children[0]->Children[1]->Node;
    EXPECT_EQ(group.Files[0].Index, other) << "files ordered by name at the end";
    EXPECT_EQ(group.SortColumn, 0);
}

TEST(FilterTreeBuilder, ARunWithoutMatchesGetsThePlaceholderAndClearEmptiesAll)
{
    Fixture f;
    const uint32_t a = f.Add(L"Disk0:\\", L"a.txt", 1, false, 7);
    // The second run is begun and ended without a single placed file.
    auto second = std::make_shared<ResultSet>(0);
    for (int32_t view : {0, 1}) {
        // Clearing at the start of each pass keeps the first layout's two run entries out of the
        // second layout's count.
        f.Builder.Clear();
        f.Builder.SetView(view);
        f.Builder.BeginRun(f.Run.get());
        f.Builder.PlaceFile({f.Run.get(), a});
        f.Builder.EndRun(f.Run.get());
        f.Builder.BeginRun(second.get());
        f.Builder.EndRun(second.get());
        ASSERT_EQ(f.Tree.Top()->Children.size(), 2u) << "one entry per run, in run order";
        const ResultTreeEntry& empty = *f.Tree.Top()->Children[1];
        ASSERT_EQ(empty.Children.size(), 1u);
        EXPECT_TRUE(empty.Children[0]->Placeholder);
        EXPECT_EQ(empty.Children[0]->Text, L"ffltNoDeletedFilesMatchFilterOptions");
        // The placeholder child is not counted in the node's ChildCount.
        EXPECT_EQ(empty.Node->ChildCount, 0);
    }
    // Clear resets the filtered counters and the item's handles into both filter layouts, not only
    // the tree.
    f.Builder.Clear();
    EXPECT_TRUE(f.Tree.IsEmpty());
    EXPECT_EQ(f.Counters.FilteredCount, 0);
    EXPECT_EQ(f.Counters.FilteredSize, 0u);
    EXPECT_EQ(f.Run->At(a).FilterTypesTreeItem, nullptr);
    EXPECT_EQ(f.Run->At(a).FilterFoldersTreeItem, nullptr);
}

TEST(FilterTreeBuilder, AnUncheckedBranchUnderACheckedOneMakesItPartial)
{
    Fixture f;
    const uint32_t checkedFile = f.Add(L"Disk0:\\a\\", L"1.txt", 1, true);
    const uint32_t uncheckedFile = f.Add(L"Disk0:\\a\\b\\", L"2.txt", 1, false);
    f.Builder.SetView(0);
    f.Builder.BeginRun(f.Run.get());
    f.Builder.PlaceFile({f.Run.get(), checkedFile});
    // Children[0] is the run's entry. With its only file selected it reads checked, and an
    // unselected file two folders deep turns it partial.
    EXPECT_EQ(f.Tree.Top()->Children[0]->State, CheckChecked);
    f.Builder.PlaceFile({f.Run.get(), uncheckedFile});
    EXPECT_EQ(f.Tree.Top()->Children[0]->State, CheckPartial);
    ExpectMarksAgree(f.Tree);
}

} // namespace
