/*
 * Tests how CResultsIntake feeds the items of search runs into two result trees, one by folder and
 * one by file type, and into the shared ResultCounters. Most tests use ResultTreesHarness, which
 * holds Folders, Types, Counters, RunList and Intake. AddRun loads a whole run, and a false second
 * argument leaves the call to End to the test. A run still in progress is appended to RunList,
 * opened with Intake.Begin, filled with Append, handed over with TakeFound and closed with End or
 * Cancel. Trees are compared as DumpTree text and checked with ExpectTreeInvariant.
 */
#include <gtest/gtest.h>

#include "ResultTreeFixture.h"
#include "ui/main/models/ResultSorting.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Turns each wide character into a char one at a time, so dumps can be compared with plain string
// literals; the texts compared this way here are ASCII.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

} // namespace

// Cancel takes back only the run in progress: its counts, its list entry and its tree entries.
// Folders never count: the first run gives 2 files and 1000 + 48 = 1048 bytes.
TEST(ResultsIntakeTest, CountsFilesNotFoldersAndDropsOnlyTheLastRun)
{
    ResultTreesHarness h;
    h.AddRun(
        {MakeItem(L"C:\\", L"a.jpg", 1000), MakeFolder(L"C:\\", L"d"), MakeItem(L"C:\\d\\", L"b.doc", 48)});
    EXPECT_EQ(h.Counters.DeletedCount, 2);
    EXPECT_EQ(h.Counters.DeletedSize, 1048u);
    // A size above 32 bits checks that DeletedSize sums in 64 bits: 5'000'000'000 + 1048 =
    // 5'000'001'048.
    h.AddRun({MakeItem(L"C:\\", L"c.txt", 5'000'000'000ULL)});
    const std::wstring foldersBefore = DumpTree(h.Folders);
    const std::wstring typesBefore = DumpTree(h.Types);

    auto third = std::make_shared<ResultSet>(1);
    h.RunList.Append(third);
    h.Intake.Begin(third);
    third->Append(MakeItem(L"D:\\x\\", L"e.zip", 77));
    third->Append(MakeFolder(L"D:\\", L"x"));
    // TakeFound hands over the first two items and returns how many it took; only e.zip counts, so
    // the count goes from 3 to 4.
    EXPECT_EQ(h.Intake.TakeFound(third, 2), 2u);
    EXPECT_EQ(h.Counters.DeletedCount, 4);
    h.Intake.Cancel();

    // Cancel takes back e.zip alone: the count is 3 again and the size loses its 77 bytes.
    EXPECT_EQ(h.Counters.DeletedCount, 3);
    EXPECT_EQ(h.Counters.DeletedSize, 5'000'001'048ULL);
    EXPECT_EQ(h.RunList.Count(), 2u);
    EXPECT_EQ(DumpTree(h.Folders), foldersBefore);
    EXPECT_EQ(DumpTree(h.Types), typesBefore);
}

// "Deleted" counts the deleted files alone: a whole-disk search lists a found volume's live files
// beside its deleted ones. Every file counts as found, and a dropped run takes both counts back.
TEST(ResultsIntakeTest, DeletedCountsDeletedFilesAndFoundCountsEveryFile)
{
    ResultTreesHarness h;
    FoundItem live = MakeItem(L"Disk0_2048:\\", L"live.txt", 100);
    live.Deleted = false;
    h.AddRun({MakeItem(L"Disk0_2048:\\", L"gone.jpg", 1000), live, MakeFolder(L"Disk0_2048:\\", L"d")});
    EXPECT_EQ(h.Counters.DeletedCount, 1);
    EXPECT_EQ(h.Counters.DeletedSize, 1000u);
    // gone.jpg and live.txt are both found; the folder d counts in neither total.
    EXPECT_EQ(h.Counters.FoundCount, 2);

    auto second = std::make_shared<ResultSet>(1);
    h.RunList.Append(second);
    h.Intake.Begin(second);
    second->Append(live);
    second->Append(MakeItem(L"Disk0_2048:\\", L"also gone.doc", 48));
    // The second run adds one deleted file and two found ones: DeletedCount 1 to 2, FoundCount 2
    // to 4.
    EXPECT_EQ(h.Intake.TakeFound(second, 2), 2u);
    EXPECT_EQ(h.Counters.DeletedCount, 2);
    EXPECT_EQ(h.Counters.FoundCount, 4);
    h.Intake.Cancel();
    EXPECT_EQ(h.Counters.DeletedCount, 1);
    EXPECT_EQ(h.Counters.DeletedSize, 1000u);
    EXPECT_EQ(h.Counters.FoundCount, 2);
}

TEST(ResultsIntakeTest, FolderOnlyRunsCountNothingAndNullOrForeignRunsAreIgnored)
{
    ResultTreesHarness h;
    auto run = h.AddRun({MakeFolder(L"C:\\", L"empty"), MakeFolder(L"C:\\empty\\", L"inner")});
    EXPECT_EQ(h.Counters.DeletedCount, 0);
    // Empty found folders are pruned, and a run that found something gets no placeholder.
    EXPECT_TRUE(h.Folders.Top()->Children[0]->Children.empty());
    EXPECT_TRUE(h.Types.Top()->Children[0]->Children.empty());

    // A null run and a run that was never begun (other) are both ignored: TakeFound returns 0 for
    // each.
    h.Intake.Begin(nullptr);
    EXPECT_EQ(h.Intake.TakeFound(nullptr, 5), 0u);
    auto other = std::make_shared<ResultSet>(2);
    other->Append(MakeItem(L"C:\\", L"z"));
    EXPECT_EQ(h.Intake.TakeFound(other, 1), 0u);
    h.Intake.End(run); // a run is finished once
    // Ending the run a second time adds no placeholder.
    EXPECT_TRUE(h.Folders.Top()->Children[0]->Children.empty());
}

TEST(FoldersTreeTest, BuildsSourcesAndFoldersFromPaths)
{
    ResultTreesHarness h;
    auto run = h.AddRun({
        MakeItem(L"C:\\a\\b\\", L"one.txt"),
        MakeItem(L"C:\\", L"root.txt"),
        MakeFolder(L"C:\\a\\", L"b"),
        MakeItem(L"C:\\a\\b\\", L"two.txt"),
        MakeItem(L"C:\\[Lost Files]\\", L"lost.bin"),
        MakeFolder(L"C:\\", L"[Lost Files]", FoundItemKind::LostFilesFolder),
        MakeItem(L"C:\\$$$Folder00000042\\", L"orphan.txt"),
        MakeFolder(L"C:\\", L"$$$Folder00000042", FoundItemKind::SyntheticFolder),
        MakeFolder(L"C:\\", L"Empty"),
        MakeItem(L"Disk0_2048:\\Zed\\", L"z.txt", 1, 1),
    });
    const ResultTreeEntry* root = h.Folders.Top()->Children[0].get();
    std::wstring dump = DumpTree(h.Folders);
    dump = dump.substr(dump.find(L'\n') + 1); // the run's line holds the time
    // Below a source the folders come in the order $$$Folder00000042, [Lost Files], a. The found
    // folder Empty holds no file and is left out, while a stays because b below it holds files.
    EXPECT_EQ(Narrow(dump), "  Source 0 i2 s1 f1\n"
                            "    $$$Folder00000042 i6 s1 f1\n"
                            "    [Lost Files] i8 s1 f1\n"
                            "    a i4 s1 f0\n"
                            "      b i6 s1 f2\n"
                            "  Source 1 i2 s1 f0\n"
                            "    Zed i4 s1 f1\n");
    // Two sources, not counting any folders below them.
    EXPECT_EQ(root->Node->ChildCount, 2);
    // Each file knows the entry that holds it.
    const FoundItem& inRoot = run->At(1);
    EXPECT_EQ(inRoot.FoldersTreeItem, EntryAt(h.Folders, {root->Text, L"Source 0"}));
    ExpectTreeInvariant(h.Folders);
}

TEST(FoldersTreeTest, EmptyRunGetsAPlaceholderAndLongPathsWalk)
{
    ResultTreesHarness h;
    h.AddRun({});
    const ResultTreeEntry* root = h.Folders.Top()->Children[0].get();
    ASSERT_EQ(root->Children.size(), 1u);
    EXPECT_EQ(root->Children[0]->Text, L"No deleted files found");
    // The placeholder line has no check box, and the node's ChildCount leaves it out.
    EXPECT_EQ(root->Children[0]->State, CheckNone);
    EXPECT_EQ(root->Node->ChildCount, 0);
    EXPECT_EQ(h.Types.Top()->Children[0]->Children[0]->Text, L"No deleted files found");

    // The loop stops at the first length of at least 32767: 3 + 2 * 16382 = 32767, so there are
    // 16382 "d" folders.
    std::wstring path = L"C:\\";
    while (path.size() < 32767)
        path += L"d\\";
    h.AddRun({MakeItem(path, L"deep.txt")});
    size_t depth = 0;
    for (const ResultTreeEntry* e = h.Folders.Top()->Children[1].get(); !e->Children.empty();
         e = e->Children[0].get())
        ++depth;
    // Walking down from the run's entry takes one step to the source and one for each d folder: 1
    // + (32767 - 3) / 2 = 16383.
    EXPECT_EQ(depth, 1 + (path.size() - 3) / 2);
}

TEST(FileTypesTreeTest, GroupsInNameOrderWithBatchedLabels)
{
    ResultTreesHarness h;
    auto run =
        h.AddRun({MakeItem(L"C:\\", L"b.zip"), MakeItem(L"C:\\", L"noext"), MakeItem(L"C:\\", L"B.jpg"),
                  MakeFolder(L"C:\\", L"f"), MakeItem(L"C:\\", L"a.JPG"), MakeItem(L"C:\\", L"c.mp3")},
                 false);
    const ResultTreeEntry* root = h.Types.Top()->Children[0].get();
    std::vector<std::wstring> texts;
    for (const auto& child : root->Children)
        texts.push_back(child->Text);
    // Before a flush the groups show their bare names, in name order.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Archives and Databases", L"Multimedia", L"Other Files",
                                                L"Pictures and Images"}));
    // b.zip, noext, c.mp3 and the two pictures fall into four groups, and the folder f falls into
    // none.
    EXPECT_TRUE(h.Intake.Types().HasPendingLabels());
    h.Intake.Types().FlushPendingLabels();
    EXPECT_EQ(root->Children[3]->Text, L"Pictures and Images (2)");
    EXPECT_EQ(root->Children[2]->Text, L"Other Files (1)");

    // Ending the run sorts each group's files by name, in ascending order and without regard to
    // case. a.JPG therefore comes before B.jpg, though 'B' comes before 'a' in character code.
    h.Intake.End(run);
    const ResultTreeNode& pictures = *root->Children[3]->Node;
    EXPECT_EQ(pictures.SortColumn, ColumnName);
    EXPECT_EQ(pictures.SortDescending, 0);
    EXPECT_EQ(pictures.Files[0].Item().Name, L"a.JPG");
    EXPECT_EQ(pictures.Files[1].Item().Name, L"B.jpg");
    ExpectTreeInvariant(h.Types);
}

TEST(FileTypesTreeTest, ALanguageSwitchRenamesRunsGroupsAndPlaceholdersButNotFolders)
{
    ResultTree folders, types;
    ResultCounters counters;
    ResultSetList runs;
    auto language = std::make_shared<std::wstring>(L"EN");
    ResultTreeTexts texts = TestTreeTexts();
    // Each callback reads the shared language string when it is called, so changing it later shows
    // up at the next UpdateTexts.
    texts.Text = [language](const char* id) {
        return *language + L":" + std::wstring(id, id + std::strlen(id));
    };
    texts.GroupName = [language](int32_t group) { return *language + L" group " + std::to_wstring(group); };
    texts.SourceName = [language](int32_t) { return *language + L" disk"; };
    // The group count is one more than the last group index.
    CResultsIntake intake(folders, types, texts, theFileTypes.GetLastGroupIndex() + 1, counters, runs);
    // A run with files, a blank one, and one whose disk could not be read beside the one it read.
    for (const int kind : {0, 1, 2}) {
        auto run = std::make_shared<ResultSet>(0);
        if (kind != 1)
            run->Append(MakeItem(L"C:\\Docs\\", L"a.txt"));
        if (kind == 2)
            run->NoteUnreadableSource(DiskSource{}, EIO);
        intake.Begin(run);
        intake.TakeFound(run, run->Count());
        intake.End(run);
    }
    *language = L"DE";
    // UpdateTexts builds the run, source, group and placeholder labels again through the
    // callbacks, which now read "DE".
    intake.Folders().UpdateTexts();
    intake.Types().UpdateTexts();
    const std::string foldersDump = Narrow(DumpTree(folders));
    const std::string typesDump = Narrow(DumpTree(types));
    // No label keeps the old language. Folder names such as Docs come from the paths and stay as
    // they are.
    EXPECT_EQ(foldersDump.find("EN"), std::string::npos) << foldersDump;
    EXPECT_NE(foldersDump.find("DE:fldftSearchResult ["), std::string::npos);
    EXPECT_NE(foldersDump.find("  DE disk i2"), std::string::npos);
    EXPECT_NE(foldersDump.find("    Docs i4"), std::string::npos);
    EXPECT_NE(foldersDump.find("DE:fldftNoDeletedFilesFound"), std::string::npos);
    EXPECT_NE(typesDump.find("DE group 4 (1)"), std::string::npos) << typesDump;
    EXPECT_NE(typesDump.find("DE:fftNoDeletedFilesFound"), std::string::npos);
    EXPECT_NE(foldersDump.find("DE:fldftDiskCouldNotBeRead"), std::string::npos) << foldersDump;
    EXPECT_NE(typesDump.find("DE:fftDiskCouldNotBeRead"), std::string::npos) << typesDump;
    // The failing disk's line stands beside the sources of the disk that was read.
    ASSERT_EQ(folders.Top()->Children.size(), 3u);
    EXPECT_EQ(folders.Top()->Children[2]->Children.size(), 2u) << foldersDump;
}
