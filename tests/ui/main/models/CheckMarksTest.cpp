#include <gtest/gtest.h>

#include <random>

#include "ResultTreeFixture.h"

namespace {

// Two folders with a subfolder, files of three groups.
std::vector<FoundItem> SampleRun()
{
    return {MakeItem(L"C:\\a\\", L"1.jpg", 10),    MakeItem(L"C:\\a\\", L"2.txt", 20),
            MakeItem(L"C:\\a\\sub\\", L"3.jpg", 30), MakeItem(L"C:\\b\\", L"4.zip", 40),
            MakeItem(L"D:\\", L"5.jpg", 50, 1)};
}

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
    const std::wstring run = h.Folders.Top()->Children[0]->Text;
    const std::wstring typesRun = h.Types.Top()->Children[0]->Text;
    ResultTreeEntry* a = EntryAt(h.Folders, {run, L"Source 0", L"a"});
    ResultTreeEntry* sub = EntryAt(h.Folders, {run, L"Source 0", L"a", L"sub"});
    ResultTreeEntry* pictures = EntryAt(h.Types, {typesRun, L"Pictures and Images (3)"});
    ASSERT_TRUE(a && sub && pictures);
    const Snapshot before = Take(h);

    h.Click(TreeRole::Folders, a);
    EXPECT_EQ(a->State, CheckChecked);
    EXPECT_EQ(sub->State, CheckChecked);
    EXPECT_EQ(a->Parent->State, CheckPartial); // Source 0 still has b unchecked
    EXPECT_EQ(h.Folders.Top()->Children[0]->State, CheckPartial);
    EXPECT_EQ(pictures->State, CheckPartial); // 2 of its 3 pictures
    EXPECT_EQ(h.Counters.ToUndeleteCount, 3);
    EXPECT_EQ(h.Counters.ToUndeleteSize, 60u);
    EXPECT_EQ(h.PerDrive.at(L"C"), 3);
    ExpectTreeInvariant(h.Folders);
    ExpectTreeInvariant(h.Types);

    // Unchecking the subfolder leaves its parent's own files selected: partly checked.
    h.Click(TreeRole::Folders, sub);
    EXPECT_EQ(a->State, CheckPartial);
    // A partly checked entry becomes checked on a click, then unchecked on the next.
    h.Click(TreeRole::Folders, a);
    EXPECT_EQ(a->State, CheckChecked);
    h.Click(TreeRole::Folders, a);
    EXPECT_EQ(Take(h), before);

    // The whole run from the File Types tree.
    ResultTreeEntry* typesRoot = h.Types.Top()->Children[0].get();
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
    h.AddRun({});
    ResultTreeEntry* root = h.Folders.Top()->Children[0].get();
    h.Click(TreeRole::Folders, root);
    EXPECT_EQ(root->State, CheckChecked);
    EXPECT_EQ(root->Children[0]->State, CheckNone);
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
    for (int i = 0; i < 60; ++i)
        items.push_back(MakeItem(L"C:\\f" + std::to_wstring(i % 4) + L"\\s" + std::to_wstring(i % 3) + L"\\",
                                 std::to_wstring(i) + names[i % 5], static_cast<uint64_t>(i), i % 2));
    auto run = h.AddRun(items);
    h.AddRun({MakeItem(L"E:\\", L"x.jpg", 5)});

    std::vector<ResultTreeEntry*> folders, types;
    ResultTree::ForEachBelow(h.Folders.Top(), [&](const ResultTreeEntry& e) {
        folders.push_back(const_cast<ResultTreeEntry*>(&e));
    });
    ResultTree::ForEachBelow(h.Types.Top(), [&](const ResultTreeEntry& e) {
        types.push_back(const_cast<ResultTreeEntry*>(&e));
    });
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
        if (h.RunList.At(1)->At(0).Selected) {
            ++selected;
            size += 5;
        }
        ASSERT_EQ(h.Counters.ToUndeleteCount, selected) << "step " << step;
        ASSERT_EQ(h.Counters.ToUndeleteSize, size) << "step " << step;
        if (HasFailure())
            break;
    }
}
