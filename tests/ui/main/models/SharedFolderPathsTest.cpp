#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ResultTreeFixture.h"
#include "foundation/DisplayTexts.h"
#include "platform/TextEncoding.h"
#include "ui/main/models/FolderPathNames.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/main/models/ResultListCells.h"
#include "ui/main/models/ResultSorting.h"

namespace {

// Texts whose folder names and order hold the cases a path piece can meet: a name that is the start
// of its sibling's ("a" and "a b"), names that differ in case only, empty names, a closing backslash
// or none, no colon, two sources.
const std::vector<std::wstring> kTexts = {
    L"C:\\",         L"C:\\a",       L"C:\\a b",     L"C:\\a\\x",
    L"C:\\A\\x\\",   L"C:\\a b\\c",  L"C:\\a\\\\b",  L"C:\\ab\\",
    L"C:x\\y",       L"C:",          L"no colon\\z", L"C:\\[Lost Files]",
    L"C:\\a\\x\\yy", L"C:\\a\\x\\y", L"D:\\a",       L"Disk0_2048:\\",
    L"C:\\\\",       L"C:\\a\\X",
};

// The text made of pieces: cut at the given places, each piece made below the one before.
SharedPath CutPath(const std::wstring& text, const std::vector<size_t>& cuts)
{
    SharedPath path;
    size_t from = 0;
    for (size_t cut : cuts) {
        if (cut <= from || cut >= text.size())
            continue;
        path = path.Child(std::wstring_view(text).substr(from, cut - from));
        from = cut;
    }
    return path.Child(std::wstring_view(text).substr(from));
}

// Every way the table's texts are cut: whole, at each backslash, before each backslash, at every
// character.
std::vector<std::vector<size_t>> CutsOf(const std::wstring& text)
{
    std::vector<size_t> atBackslash, beforeBackslash, everyCharacter;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\') {
            atBackslash.push_back(i + 1);
            beforeBackslash.push_back(i);
        }
        everyCharacter.push_back(i + 1);
    }
    return {{}, atBackslash, beforeBackslash, everyCharacter};
}

std::wstring LowerCased(std::wstring text)
{
    for (wchar_t& c : text)
        c = LowerChar(c);
    return text;
}

std::wstring Joined(const std::vector<std::wstring>& names)
{
    std::wstring joined;
    for (const std::wstring& name : names)
        joined += L"<" + name + L">";
    return joined;
}

} // namespace

// The walk gives the names the whole text gives, however the path was made and in whatever order
// paths below one another come.
TEST(SharedFolderPathsTest, WalkGivesTheNamesOfTheWholeText)
{
    using Walk = CFolderPathWalk<std::wstring>;
    for (const auto names : {Walk::Names::AfterSourceName, Walk::Names::EveryPiece}) {
        Walk walk(names, [](std::wstring at, const std::wstring& name) { return at + L"<" + name + L">"; });
        for (const std::wstring& text : kTexts) {
            std::vector<std::wstring> expected;
            if (names == Walk::Names::AfterSourceName) {
                ForEachFolderName(text, [&](const std::wstring& name) { expected.push_back(name); });
            } else {
                size_t from = 0;
                for (size_t end; (end = text.find(L'\\', from)) != std::wstring::npos; from = end + 1)
                    expected.push_back(text.substr(from, end - from));
                expected.push_back(text.substr(from));
            }
            for (const auto& cuts : CutsOf(text)) {
                const SharedPath path = CutPath(text, cuts);
                ASSERT_EQ(path.Text(), text);
                EXPECT_EQ(walk.End(path, L"^"), L"^" + Joined(expected))
                    << ondrevo::WideToUtf8(text) << " in " << cuts.size() + 1;
                // Below a path already walked, and from another start.
                EXPECT_EQ(walk.End(path.Child(L"\\q"), L"^"), walk.End(SharedPath(text + L"\\q"), L"^"));
                EXPECT_EQ(walk.End(path, L"#"), L"#" + Joined(expected));
            }
        }
    }
}

// The same items with paths made whole and with paths made a folder at a time give the same trees
// and the same orders; a chain of folders (a piece per folder, as a rebuilt lost-folder tree makes
// them) is never made into one whole text per folder.
TEST(SharedFolderPathsTest, PathsMadeAFolderAtATimeGiveTheSameTreesAndOrders)
{
    struct Case
    {
        const char* Label;
        std::vector<FoundItem> Whole, Pieces;
    };
    std::vector<Case> cases(2);
    cases[0].Label = "table";
    for (const std::wstring& text : kTexts)
        for (const auto& cuts : CutsOf(text)) {
            const std::wstring name = L"f" + std::to_wstring(cases[0].Whole.size()) + L".txt";
            cases[0].Whole.push_back(MakeItem(text, name));
            cases[0].Pieces.push_back(MakeItem(text, name));
            cases[0].Pieces.back().FolderPath = CutPath(text, cuts);
        }
    cases[1].Label = "lost-folder chain";
    {
        // The chain's text is kept beside it: the chain's own is never asked for here.
        std::wstring text = L"deep.img:\\";
        SharedPath chain = text;
        for (int level = 0; level < 400; ++level) {
            const std::wstring name = level == 0 ? L"[Lost Files]" : L"Lost " + std::to_wstring(level % 7);
            FoundItem folder =
                MakeFolder(L"", name, level == 0 ? FoundItemKind::LostFilesFolder : FoundItemKind::Folder);
            const std::wstring tail = level == 0 ? name : L"\\" + name;
            FoundItem file = MakeItem(L"", L"level " + std::to_wstring(level) + L".bin", 600);
            folder.FolderPath = chain;
            cases[1].Whole.push_back(folder);
            cases[1].Whole.back().FolderPath = text;
            chain = chain.Child(tail);
            text += tail;
            file.FolderPath = chain;
            cases[1].Whole.push_back(file);
            cases[1].Whole.back().FolderPath = text;
            cases[1].Pieces.push_back(folder);
            cases[1].Pieces.push_back(file);
        }
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.Label);
        ResultTreesHarness whole, pieces;
        const auto wholeRun = whole.AddRun(c.Whole);
        const uint64_t madeBefore = SharedPath::WholeTextsMade();
        const auto piecesRun = pieces.AddRun(c.Pieces);
        for (int32_t column = ColumnName; column <= ColumnCreated; ++column)
            for (const bool descending : {false, true}) {
                ResultTreeNode wholeNode, piecesNode;
                for (uint32_t i = 0; i < wholeRun->Count(); ++i) {
                    if (wholeRun->At(i).IsFolder)
                        continue;
                    wholeNode.Files.push_back({wholeRun.get(), i});
                    piecesNode.Files.push_back({piecesRun.get(), i});
                }
                SortNodeFiles(wholeNode, column, descending, L"Unknown");
                SortNodeFiles(piecesNode, column, descending, L"Unknown");
                std::vector<uint32_t> wholeOrder, piecesOrder;
                for (size_t i = 0; i < wholeNode.Files.size(); ++i) {
                    wholeOrder.push_back(wholeNode.Files[i].Index);
                    piecesOrder.push_back(piecesNode.Files[i].Index);
                }
                EXPECT_EQ(piecesOrder, wholeOrder) << "column " << column;
                if (column == ColumnFolder) {
                    // In the order of the lower-cased texts.
                    std::vector<std::wstring> texts;
                    for (const FileRef& ref : wholeNode.Files)
                        texts.push_back(LowerCased(ref.Item().FolderPath.Text()));
                    std::vector<std::wstring> sorted = texts;
                    std::sort(sorted.begin(), sorted.end());
                    if (descending)
                        std::reverse(sorted.begin(), sorted.end());
                    EXPECT_EQ(texts, sorted);
                }
            }
        pieces.Click(TreeRole::Folders, pieces.Folders.Top()->Children[0].get());
        whole.Click(TreeRole::Folders, whole.Folders.Top()->Children[0].get());
        EXPECT_EQ(pieces.Counters.ToUndeleteCount, whole.Counters.ToUndeleteCount);
        EXPECT_EQ(pieces.PerDrive, whole.PerDrive);
        if (c.Label == std::string("lost-folder chain")) {
            EXPECT_EQ(SharedPath::WholeTextsMade(), madeBefore);
        }
        // Same trees: the run's line apart (it holds the run's time).
        const auto body = [](const ResultTree& tree) {
            const std::wstring dump = DumpTree(tree);
            return ondrevo::WideToUtf8(dump.substr(dump.find(L'\n') + 1));
        };
        EXPECT_EQ(body(pieces.Folders), body(whole.Folders));
        EXPECT_EQ(body(pieces.Types), body(whole.Types));
        ExpectTreeInvariant(pieces.Folders);
    }
}

// The list's Folder cell shows a path whole up to its length limit, and past it the path's start with
// an ellipsis, read a piece at a time: the list lays the cell's text out at every paint, and a lost
// chain thousands of folders deep would cost seconds and hundreds of megabytes each time.
TEST(SharedFolderPathsTest, FolderCellShowsTheStartOfALongPath)
{
    const std::wstring limit(kFolderCellLength - 4, L'x'); // with "C:\\" and "\\": the limit
    std::wstring deepText = L"deep.img:\\[Lost Files]";
    SharedPath deep = deepText;
    for (int level = 1; level < 2000; ++level) {
        const std::wstring tail = L"\\Lost " + std::to_wstring(level);
        deep = deep.Child(tail);
        deepText += tail;
    }
    ASSERT_GT(deepText.size(), kFolderCellLength);
    const std::wstring deepStart = deepText.substr(0, kFolderCellLength) + L"\u2026";
    struct Case
    {
        const char* Label;
        SharedPath Path;
        std::wstring Shown;
    };
    const std::vector<Case> cases = {
        {"short", L"C:\\a\\b", L"C:\\a\\b"},
        {"at the limit, in pieces", SharedPath(L"C:\\").Child(limit).Child(L"\\"), L"C:\\" + limit + L"\\"},
        {"past the limit, whole", SharedPath(deepText), deepStart},
        {"past the limit, a folder at a time", deep, deepStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        const uint64_t madeBefore = SharedPath::WholeTextsMade();
        FoundItem item = MakeItem(L"", L"f.bin");
        item.FolderPath = c.Path;
        const std::wstring shown = ResultListCellText(item, kFileTypesView, ColumnFolder, ResultListTexts());
        // The ends tell which way it went wrong; the texts are too long to print.
        EXPECT_TRUE(shown == c.Shown)
            << shown.size() << " characters shown, ending \""
            << ondrevo::WideToUtf8(shown.substr(shown.size() - std::min<size_t>(shown.size(), 20))) << "\"; "
            << c.Shown.size() << " expected";
        if (c.Path.size() > kFolderCellLength) {
            EXPECT_EQ(SharedPath::WholeTextsMade(), madeBefore);
        }
    }
}
