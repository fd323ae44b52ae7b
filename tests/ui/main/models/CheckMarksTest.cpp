/*
 * Checks how check marks spread through the Folders, File Types and Filter trees held by
 * ResultTreesHarness. Each click or list toggle goes through CheckMarkPropagation into a
 * CheckChangeSet, which is then applied to the counters and the per-drive tallies. After each
 * action, ExpectTreeInvariant recounts every node's files and children and compares them with its
 * stored counts and its state. The cases range from a small sample with hand-checked numbers to
 * random sequences and a 600-level chain whose states are predicted level by level.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "ResultTreeFixture.h"
#include "ui/main/filter/FilterTreeBuilder.h"

namespace {

// Two folders with a subfolder, files of three groups.
std::vector<FoundItem> SampleRun()
{
    // Four files come from source 0 on C, spread over a, a\sub and b. The fifth, 5.jpg, is from
    // source 1 on D. Three of the files are pictures, which gives the "(3)" in the group's label.
    return {MakeItem(L"C:\\a\\", L"1.jpg", 10), MakeItem(L"C:\\a\\", L"2.txt", 20),
            MakeItem(L"C:\\a\\sub\\", L"3.jpg", 30), MakeItem(L"C:\\b\\", L"4.zip", 40),
            MakeItem(L"D:\\", L"5.jpg", 50, 1)};
}

// Both trees as text plus both counters. Comparing whole snapshots shows that a sequence of clicks
// has returned everything to the start.
struct Snapshot
{
    std::wstring folders, types;
    int32_t count;
    uint64_t size;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(ResultTreesHarness& h)
{
    return {DumpTree(h.Folders), DumpTree(h.Types), h.Counters.ToUndeleteCount, h.Counters.ToUndeleteSize};
}

} // namespace

TEST(CheckMarksTest, ClickPropagatesDownUpAndAcrossTrees)
{
    ResultTreesHarness h;
    h.AddRun(SampleRun());
    // The run entries' texts are read back from the trees, so the paths below need not know how a
    // run is labelled.
    const std::wstring run = h.Folders.Top()->Children[0]->Text;
    const std::wstring typesRun = h.Types.Top()->Children[0]->Text;
    ResultTreeEntry* a = EntryAt(h.Folders, {run, L"Source 0", L"a"});
    ResultTreeEntry* sub = EntryAt(h.Folders, {run, L"Source 0", L"a", L"sub"});
    ResultTreeEntry* pictures = EntryAt(h.Types, {typesRun, L"Pictures and Images (3)"});
    ASSERT_TRUE(a && sub && pictures);
    const Snapshot before = Take(h);

    // Checking "a" selects 1.jpg, 2.txt and sub's 3.jpg: 3 files, 10 + 20 + 30 = 60 bytes.
    h.Click(TreeRole::Folders, a);
    EXPECT_EQ(a->State, CheckChecked);
    EXPECT_EQ(sub->State, CheckChecked);
    EXPECT_EQ(a->Parent->State, CheckPartial); // Source 0 still has b unchecked
    EXPECT_EQ(h.Folders.Top()->Children[0]->State, CheckPartial);
    EXPECT_EQ(pictures->State, CheckPartial); // 2 of its 3 pictures
    EXPECT_EQ(h.Counters.ToUndeleteCount, 3);
    EXPECT_EQ(h.Counters.ToUndeleteSize, 60u);
    // The per-drive tally is keyed by the part of the path before the colon, here "C".
    EXPECT_EQ(h.PerDrive.at(L"C"), 3);
    ExpectTreeInvariant(h.Folders);
    ExpectTreeInvariant(h.Types);

    // Unchecking the subfolder leaves its parent's own files selected: partly checked.
    h.Click(TreeRole::Folders, sub);
    // 1.jpg and 2.txt stay selected while sub is now unchecked.
    EXPECT_EQ(a->State, CheckPartial);
    // A partly checked entry becomes checked on a click, then unchecked on the next.
    h.Click(TreeRole::Folders, a);
    EXPECT_EQ(a->State, CheckChecked);
    h.Click(TreeRole::Folders, a);
    // Unchecking "a" also clears sub's file, so trees, count and size all match the starting
    // snapshot.
    EXPECT_EQ(Take(h), before);

    // The whole run from the File Types tree.
    ResultTreeEntry* typesRoot = h.Types.Top()->Children[0].get();
    // The File Types run root covers all five files, including D's, so the Folders run entry
    // becomes fully checked.
    h.Click(TreeRole::Types, typesRoot);
    EXPECT_EQ(h.Folders.Top()->Children[0]->State, CheckChecked);
    EXPECT_EQ(h.Counters.ToUndeleteCount, 5);
    ExpectTreeInvariant(h.Folders);
    h.Click(TreeRole::Types, typesRoot);
    EXPECT_EQ(Take(h), before);
}

TEST(CheckMarksTest, RootWithOnlyAPlaceholderTakesTheMarkAlone)
{
    ResultTreesHarness h;
    // An empty run leaves the root with only its placeholder child.
    h.AddRun({});
    ResultTreeEntry* root = h.Folders.Top()->Children[0].get();
    h.Click(TreeRole::Folders, root);
    EXPECT_EQ(root->State, CheckChecked);
    EXPECT_EQ(root->Children[0]->State, CheckNone);
    // No checked or partial children and no checked files: the root's mark comes from the click
    // alone.
    EXPECT_EQ(root->Node->CheckedChildren + root->Node->PartialChildren + root->Node->CheckedFiles, 0);
    h.Click(TreeRole::Folders, root->Children[0].get()); // a placeholder takes no mark
    EXPECT_EQ(root->Children[0]->State, CheckNone);
}

// Random clicks in both trees and list toggles keep every count equal to a recount.
TEST(CheckMarksTest, RandomSequencesKeepTheInvariant)
{
    ResultTreesHarness h;
    std::vector<FoundItem> items;
    const wchar_t* names[] = {L"p.jpg", L"d.doc", L"m.mp3", L"z.zip", L"o.xyz"};
    // 60 files spread over folders f0 to f3, each with subfolders s0 to s2, with five name
    // endings. Each file's size is its index, and i % 2 is passed as the source index, so the run
    // spans two sources.
    for (int i = 0; i < 60; ++i)
        items.push_back(MakeItem(L"C:\\f" + std::to_wstring(i % 4) + L"\\s" + std::to_wstring(i % 3) + L"\\",
                                 std::to_wstring(i) + names[i % 5], static_cast<uint64_t>(i), i % 2));
    auto run = h.AddRun(items);
    // A second run with one 5-byte file, so the counters must also track a run the random actions
    // never touch.
    h.AddRun({MakeItem(L"E:\\", L"x.jpg", 5)});

    std::vector<ResultTreeEntry*> folders, types;
    ResultTree::ForEachBelow(h.Folders.Top(), [&](const ResultTreeEntry& e) {
        folders.push_back(const_cast<ResultTreeEntry*>(&e));
    });
    ResultTree::ForEachBelow(
        h.Types.Top(), [&](const ResultTreeEntry& e) { types.push_back(const_cast<ResultTreeEntry*>(&e)); });
    // A fixed seed makes any failing sequence repeat exactly.
    std::mt19937 random(20261214);
    for (int step = 0; step < 200; ++step) {
        switch (random() % 3) {
        case 0:
            h.Click(TreeRole::Folders, folders[random() % folders.size()]);
            break;
        case 1:
            h.Click(TreeRole::Types, types[random() % types.size()]);
            break;
        default:
            // List toggles only pick files from the first run.
            h.ToggleFile(run->At(random() % run->Count()));
        }
        ExpectTreeInvariant(h.Folders);
        ExpectTreeInvariant(h.Types);
        int32_t selected = 0;
        uint64_t size = 0;
        for (size_t i = 0; i < run->Count(); ++i)
            if (run->At(i).Selected) {
                ++selected;
                size += run->At(i).Size;
            }
        // The second run's single file is added by hand, using its size of 5.
        if (h.RunList.At(1)->At(0).Selected) {
            ++selected;
            size += 5;
        }
        ASSERT_EQ(h.Counters.ToUndeleteCount, selected) << "step " << step;
        ASSERT_EQ(h.Counters.ToUndeleteSize, size) << "step " << step;
        // Stop at the first failing step, since every later step builds on a wrong state.
        if (HasFailure())
            break;
    }
}

// A chain of lost folders with a file at every level, pictures at the even levels, with the filter
// tree in the folders layout holding every file: each step's marks along the chain in both folder
// trees, and every count against a recount. Marks that climb the chain stop where a state stays; a
// step that stopped too early or walked a stale count shows here as a wrong state.
TEST(CheckMarksTest, DeepChainKeepsTheStatesAlongTheChain)
{
    constexpr int kLevels = 600; // twice an even number: text files at the deepest level and above the middle
    ResultTreesHarness h;
    std::vector<FoundItem> items;
    // The folder item of each level sits at the current path, and the path then grows by that
    // folder's name, so the level's file sits inside it.
    SharedPath chain = L"deep.img:\\";
    for (int level = 0; level < kLevels; ++level) {
        const std::wstring name = level == 0 ? L"[Lost Files]" : L"Lost " + std::to_wstring(level);
        items.push_back(
            MakeFolder(L"", name, level == 0 ? FoundItemKind::LostFilesFolder : FoundItemKind::Folder));
        items.back().FolderPath = chain;
        // The root path already ends in a separator, so level 0's name needs none; deeper names
        // are given one.
        chain = chain.Child(level == 0 ? name : L"\\" + name);
        items.push_back(
            MakeItem(L"", L"level " + std::to_wstring(level) + (level % 2 == 0 ? L".jpg" : L".txt")));
        items.back().FolderPath = chain;
    }
    auto run = h.AddRun(items);
    // The filter tree gets its own counters and every non-folder item in the folders layout, so
    // its chain has the same 600 levels as the Folders tree.
    ResultCounters filterCounters;
    CFilterTreeBuilder filter(h.Filter, TestTreeTexts(), theFileTypes.GetLastGroupIndex() + 1,
                              filterCounters);
    filter.SetView(0);
    filter.BeginRun(run.get());
    for (uint32_t i = 0; i < run->Count(); ++i)
        if (!run->At(i).IsFolder)
            filter.PlaceFile({run.get(), i});
    filter.EndRun(run.get());

    // Starts at the run's first child, the source, and follows the first child of each entry down
    // to an entry without children. entries[0] is therefore level 0, and entries[599] is the
    // deepest folder.
    const auto chainOf = [](ResultTree& tree) {
        std::vector<ResultTreeEntry*> entries;
        for (ResultTreeEntry* entry = tree.Top()->Children[0]->Children[0].get(); !entry->Children.empty();) {
            entry = entry->Children[0].get();
            entries.push_back(entry);
        }
        return entries;
    };
    const std::vector<ResultTreeEntry*> folders = chainOf(h.Folders), filtered = chainOf(h.Filter);
    ASSERT_EQ(folders.size(), static_cast<size_t>(kLevels));
    ASSERT_EQ(filtered.size(), static_cast<size_t>(kLevels));
    ResultTreeEntry* typesRoot = h.Types.Top()->Children[0].get();
    ResultTreeEntry* pictures = nullptr;
    for (const auto& group : typesRoot->Children)
        if (group->Text.starts_with(L"Pictures"))
            pictures = group.get();
    ASSERT_TRUE(pictures);
    // The last item appended is level 599's file, a .txt.
    FoundItem& deepestFile = run->At(run->Count() - 1);
    constexpr int kMiddle = kLevels / 2;

    struct Step
    {
        const char* What;
        std::function<void()> Act;
        std::function<uint8_t(int level)> Expected;
        int32_t Selected;
    };
    // Worked numbers follow. With the pictures off, 300 text files stay selected, and only level
    // 599 (text alone) reads checked. Checking folders[300] adds the 150 pictures at levels 300 to
    // 598, giving 450. Unchecking the filter's deepest folder drops level 599's file, giving 449.
    const std::vector<Step> steps = {
        {"the types root checks every level", [&] { h.Click(TreeRole::Types, typesRoot); },
         [](int) { return CheckChecked; }, kLevels},
        {"the deepest file off from the list", [&] { h.ToggleFile(deepestFile); },
         [](int level) { return level == kLevels - 1 ? CheckUnchecked : CheckPartial; }, kLevels - 1},
        {"the deepest file back on", [&] { h.ToggleFile(deepestFile); }, [](int) { return CheckChecked; },
         kLevels},
        {"the pictures group off", [&] { h.Click(TreeRole::Types, pictures); },
         [](int level) { return level == kLevels - 1 ? CheckChecked : CheckPartial; }, kLevels / 2},
        {"a middle folder checked", [&] { h.Click(TreeRole::Folders, folders[kMiddle]); },
         // The level above it holds a text file, still selected: whole as well.
         [](int level) { return level >= kMiddle - 1 ? CheckChecked : CheckPartial; },
         kLevels / 2 + kMiddle / 2},
        {"the filter's deepest folder off", [&] { h.Click(TreeRole::Filter, filtered[kLevels - 1]); },
         [](int level) { return level == kLevels - 1 ? CheckUnchecked : CheckPartial; },
         kLevels / 2 + kMiddle / 2 - 1},
        {"the filter's root checks every level",
         [&] { h.Click(TreeRole::Filter, h.Filter.Top()->Children[0].get()); },
         [](int) { return CheckChecked; }, kLevels},
        {"the types root unchecks every level", [&] { h.Click(TreeRole::Types, typesRoot); },
         [](int) { return CheckUnchecked; }, 0},
    };
    // Within each step, reports stop after five wrong levels so a broken step does not flood the
    // output.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        step.Act();
        int wrong = 0;
        for (int level = 0; level < kLevels && wrong < 5; ++level) {
            const uint8_t expected = step.Expected(level);
            if (folders[level]->State != expected || filtered[level]->State != expected) {
                ADD_FAILURE() << "level " << level << ": folders " << int(folders[level]->State)
                              << ", filter " << int(filtered[level]->State) << ", expected " << int(expected);
                ++wrong;
            }
        }
        // The run and the source hold the chain alone: they read as its first level.
        EXPECT_EQ(h.Folders.Top()->Children[0]->State, step.Expected(0));
        EXPECT_EQ(h.Filter.Top()->Children[0]->State, step.Expected(0));
        EXPECT_EQ(h.Counters.ToUndeleteCount, step.Selected);
        ExpectTreeInvariant(h.Folders);
        ExpectTreeInvariant(h.Types);
        ExpectTreeInvariant(h.Filter);
        // Each step starts from the state the one before it left, so one failure makes the rest
        // meaningless.
        if (HasFailure())
            break;
    }
}
