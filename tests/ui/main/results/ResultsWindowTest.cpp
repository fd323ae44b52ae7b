#include "ResultsWindowFixture.h"
#include "support/ui/Eventually.h"

#include <QLabel>
#include <QStyle>

namespace {

std::vector<FoundItem> TwoFolders()
{
    std::vector<FoundItem> items = {MakeItem(L"C:\\Photos\\", L"b.jpg", 4096),
                                    MakeItem(L"C:\\Photos\\", L"A.jpg", 10),
                                    MakeItem(L"C:\\Docs\\", L"c.doc", 2048), MakeFolder(L"C:\\", L"Photos"),
                                    MakeItem(L"C:\\Photos\\", L"z.png", 0)};
    items[0].Modified = 128'000'000'000'000'000ULL; // 2006
    items[0].Status = RecoveryStatus::VeryGood;
    return items;
}

ResultTreeEntry* RootOf(ResultTree& tree, size_t run = 0)
{
    return tree.Top()->Children[run].get();
}

} // namespace

TEST_F(ResultsWindowTest, RunsShowInBothTreesAndTheListWithTheStatusCounts)
{
    QSignalSpy counters(m_results.get(), &CMainResults::statusCountersChanged);
    EXPECT_TRUE(m_results->FileTypesPage()->Link()->isVisible()); // no run yet: the search link
    EXPECT_EQ(m_results->StatusCounterText(1), "Deleted: 0");
    Report(TwoFolders());
    EXPECT_FALSE(m_results->FileTypesPage()->Link()->isVisible());
    EXPECT_EQ(m_results->StatusCounterText(1), "Deleted: 4 (6 KB)");
    EXPECT_EQ(m_results->StatusCounterText(2), "To undelete: 0");
    EXPECT_GT(counters.count(), 0);

    // File Types: the group's files by name, seven columns with the folder at 4.
    ResultTreeEntry* pictures = RootOf(m_results->FileTypesTree())->Children.back().get();
    EXPECT_EQ(pictures->Text, L"Pictures and Images (3)");
    Select(m_results->FileTypesPage(), pictures);
    EXPECT_EQ(m_results->ListModel()->columnCount(), 7);
    EXPECT_EQ(Column(0), (QStringList{"A.jpg", "b.jpg", "z.png"}));
    EXPECT_EQ(Column(4), (QStringList{"C:\\Photos\\", "C:\\Photos\\", "C:\\Photos\\"}));
    EXPECT_EQ(Column(1), (QStringList{"1 KB", "4 KB", "0"}));
    EXPECT_EQ(Column(2)[1], "Very Good");
    EXPECT_EQ(Column(3)[0], "JPEG");
    EXPECT_EQ(Column(3)[2], "PNG");
    EXPECT_FALSE(Column(5)[1].isEmpty());
    EXPECT_TRUE(Column(5)[0].isEmpty()); // a zero time shows nothing
    QStringList headings;
    for (int column = 0; column < 7; ++column)
        headings << m_results->ListModel()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{"File Name", "Size", "Recovery Status", "File Type", "Folder",
                                     "Modified", "Created"}));
    EXPECT_EQ(m_results->List()->header()->sectionSize(0), 200);
    EXPECT_EQ(m_results->List()->header()->sectionSize(1), 100);
    EXPECT_EQ(m_results->List()->header()->sectionSize(4), 250);
    Grab("results-file-types");

    // Folders: six columns, the first four keep their widths.
    m_results->List()->header()->resizeSection(1, 123);
    const ResultTreeEntry* photos =
        EntryAt(m_results->FoldersTree(), {RootOf(m_results->FoldersTree())->Text, L"Source 0", L"Photos"});
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->Image, 6); // a found folder
    Select(m_results->FoldersPage(), photos);
    EXPECT_EQ(m_results->ListModel()->columnCount(), 6);
    EXPECT_EQ(m_results->List()->header()->sectionSize(1), 123);
    EXPECT_EQ(m_results->ListModel()->headerData(4, Qt::Horizontal).toString(), "Modified");
    EXPECT_EQ(m_results->ListModel()->rowCount(), 3);
    EXPECT_FALSE(Column(4)[1].isEmpty()); // b.jpg's modified time
    Grab("results-folders");
}

TEST_F(ResultsWindowTest, HeaderClicksSortEveryColumnAndTheNextNodeKeepsTheOrder)
{
    Report(TwoFolders());
    ResultTreeEntry* pictures = RootOf(m_results->FileTypesTree())->Children.back().get();
    Select(m_results->FileTypesPage(), pictures);
    QHeaderView* header = m_results->List()->header();
    auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    click(1);
    EXPECT_EQ(Column(0), (QStringList{"z.png", "A.jpg", "b.jpg"}));
    click(1);
    EXPECT_EQ(Column(0), (QStringList{"b.jpg", "A.jpg", "z.png"}));
    EXPECT_EQ(m_results->SortMarker(), -2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    click(0);
    EXPECT_EQ(Column(0), (QStringList{"A.jpg", "b.jpg", "z.png"}));
    for (int column = 0; column < 7; ++column)
        for (int twice = 0; twice < 2; ++twice) {
            click(column);
            EXPECT_EQ(m_results->ListModel()->rowCount(), 3);
        }
    // Size descending carries over to the folder shown next.
    click(1);
    click(1);
    const ResultTreeEntry* photos =
        EntryAt(m_results->FoldersTree(), {RootOf(m_results->FoldersTree())->Text, L"Source 0", L"Photos"});
    Select(m_results->FoldersPage(), photos);
    EXPECT_EQ(Column(0), (QStringList{"b.jpg", "A.jpg", "z.png"}));
}

TEST_F(ResultsWindowTest, SpaceClicksAndTheContextMenuToggleFiles)
{
    Report(TwoFolders());
    ResultTreeEntry* pictures = RootOf(m_results->FileTypesTree())->Children.back().get();
    Select(m_results->FileTypesPage(), pictures);
    CResultListView* list = m_results->List();
    list->setFocus();
    list->setCurrentIndex(m_results->ListModel()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(m_counters.ToUndeleteCount, 1);
    EXPECT_EQ(m_results->StatusCounterText(2), "To undelete: 1 (4 KB)");
    EXPECT_EQ(pictures->State, CheckPartial);
    EXPECT_EQ(m_results->ListModel()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // A click on the label selects the row only; a click on the check box toggles it.
    const QRect row0 = list->visualRect(m_results->ListModel()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row0.center() + QPoint(40, 0));
    EXPECT_EQ(m_counters.ToUndeleteCount, 1);
    const int box = list->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(row0.left() + box / 2 + 4, row0.center().y()));
    EXPECT_EQ(m_counters.ToUndeleteCount, 2);

    // Right click on an unchecked row checks it; dismissing the menu unchecks it again.
    const QRect row2 = list->visualRect(m_results->ListModel()->index(2, 0));
    m_results->OnListRightClick(row2.center());
    EXPECT_EQ(m_menuTexts, (QStringList{"Undelete Selected Files", "Select All", "Unselect All"}));
    EXPECT_EQ(m_menuBold, "Undelete Selected Files");
    EXPECT_EQ(m_counters.ToUndeleteCount, 2);
    m_menuChoice = 1; // Select All
    m_results->OnListRightClick(row2.center());
    EXPECT_EQ(m_counters.ToUndeleteCount, 3);
    EXPECT_EQ(pictures->State, CheckChecked);
    m_menuChoice = 2; // Unselect All
    m_results->OnListRightClick(QPoint(5, 1000));
    EXPECT_EQ(m_counters.ToUndeleteCount, 0);
    // With nothing selected and no row hit, no menu at all.
    m_menuTexts.clear();
    m_results->OnListRightClick(QPoint(5, 1000));
    EXPECT_TRUE(m_menuTexts.isEmpty());
    QTest::keyClick(list, Qt::Key_Space);
    list->setCurrentIndex({});
    QTest::keyClick(list, Qt::Key_Space); // no focused row: nothing
    EXPECT_EQ(m_counters.ToUndeleteCount, 1);
}

TEST_F(ResultsWindowTest, TreeCheckBoxClicksRunOnTheWorkerAndRefillTheList)
{
    Report(TwoFolders());
    QSignalSpy wait(m_results.get(), &CMainResults::pleaseWait);
    CResultTreePage* page = m_results->FoldersPage();
    ResultTreeEntry* source = RootOf(m_results->FoldersTree())->Children[0].get();
    ResultTreeEntry* photos = ResultTree::FindChildItem(source, L"Photos");
    Select(page, photos);
    const QRect text = page->TreeView()->visualRect(page->Model()->IndexOf(source));
    QTest::mouseClick(page->TreeView()->viewport(), Qt::LeftButton, {}, text.center() + QPoint(30, 0));
    EXPECT_TRUE(wait.isEmpty()); // the text only selects
    const int box = page->TreeView()->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    QTest::mouseClick(page->TreeView()->viewport(), Qt::LeftButton, {},
                      QPoint(text.left() + box / 2 + 4, text.center().y()));
    ASSERT_GE(wait.count(), 1);
    EXPECT_TRUE(wait.at(0).at(0).toBool());
    EXPECT_TRUE(ondrevo::test::Eventually([&] { return !m_results->IsCheckBusy(); }));
    EXPECT_FALSE(wait.last().at(0).toBool());
    EXPECT_EQ(source->State, CheckChecked);
    EXPECT_EQ(m_counters.ToUndeleteCount, 4);
    EXPECT_EQ(RootOf(m_results->FileTypesTree())->State, CheckChecked);
    ExpectTreeInvariant(m_results->FoldersTree());
    ExpectTreeInvariant(m_results->FileTypesTree());

    // Space on the selected folder goes through the same propagation.
    EXPECT_EQ(page->SelectedEntry(), source); // the click on its text selected it
    Select(page, photos);
    page->TreeView()->setFocus();
    QTest::keyClick(page->TreeView(), Qt::Key_Space);
    EXPECT_TRUE(ondrevo::test::Eventually(
        [&] { return !m_results->IsCheckBusy() && photos->State == CheckUnchecked; }));
    EXPECT_EQ(m_results->ListModel()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(m_counters.ToUndeleteCount, 1);
}

TEST_F(ResultsWindowTest, ACheckOfAHugeNodeLeavesTheWindowResponsive)
{
    std::vector<FoundItem> items;
    for (int i = 0; i < 200'000; ++i)
        items.push_back(MakeItem(L"C:\\big\\", L"f" + std::to_wstring(i) + L".txt", 1));
    Report(items);
    // A second click during the first is refused.
    ResultTreeEntry* root = RootOf(m_results->FoldersTree());
    ASSERT_TRUE(m_results->StartCheckTreeItems(TreeRole::Folders, root));
    EXPECT_FALSE(m_results->StartCheckTreeItems(TreeRole::Folders, root));
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    EXPECT_TRUE(ondrevo::test::Eventually([&] { return !m_results->IsCheckBusy(); }));
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(m_counters.ToUndeleteCount, 200'000);
    EXPECT_EQ(RootOf(m_results->FileTypesTree())->State, CheckChecked);
}

TEST_F(ResultsWindowTest, ADroppedRunLeavesEarlierRunsAsTheyWere)
{
    auto first = Report(TwoFolders());
    Report({MakeItem(L"D:\\", L"x.zip", 100, 1)});
    ResultTreeEntry* typesRoot = RootOf(m_results->FileTypesTree());
    m_results->StartCheckTreeItems(TreeRole::Types, typesRoot);
    ASSERT_TRUE(ondrevo::test::Eventually([&] { return !m_results->IsCheckBusy(); }));
    const std::wstring folders = DumpTree(m_results->FoldersTree());
    const std::wstring types = DumpTree(m_results->FileTypesTree());
    const ResultCounters before = m_counters;

    auto third = Report({MakeItem(L"E:\\new\\", L"n.jpg", 7, 2), MakeFolder(L"E:\\", L"new")}, false);
    // The list shows a node of the run about to go; it lets go of it first.
    Select(m_results->FileTypesPage(), RootOf(m_results->FileTypesTree(), 2)->Children[0].get());
    // The search timer writes the labels meanwhile.
    EXPECT_TRUE(ondrevo::test::Eventually([&] {
        return RootOf(m_results->FileTypesTree(), 2)->Children[0]->Text == L"Pictures and Images (1)";
    }));
    EXPECT_EQ(m_results->ListModel()->rowCount(), 1);
    m_results->OnSearchCancelled();
    EXPECT_EQ(m_results->CurrentNode(), nullptr);
    EXPECT_EQ(DumpTree(m_results->FoldersTree()), folders);
    EXPECT_EQ(DumpTree(m_results->FileTypesTree()), types);
    EXPECT_EQ(m_counters.DeletedCount, before.DeletedCount);
    EXPECT_EQ(m_counters.DeletedSize, before.DeletedSize);
    EXPECT_EQ(m_counters.ToUndeleteCount, before.ToUndeleteCount);
    EXPECT_EQ(m_runs.Count(), 2u);
}

TEST_F(ResultsWindowTest, AnEmptyRunShowsItsPlaceholderWithoutACheckBox)
{
    Report({});
    ResultTreeEntry* root = RootOf(m_results->FoldersTree());
    ASSERT_EQ(root->Children.size(), 1u);
    const QModelIndex placeholder = m_results->FoldersPage()->Model()->IndexOf(root->Children[0].get());
    EXPECT_EQ(placeholder.data().toString(), "No deleted files found");
    EXPECT_FALSE(placeholder.data(Qt::CheckStateRole).isValid());
    Select(m_results->FoldersPage(), root->Children[0].get());
    EXPECT_EQ(m_results->ListModel()->rowCount(), 0);
}
