// The Filter page over the main window's results: a filtering run with its dialog, the tree in both
// layouts, the status counters, the link, a stop, and check marks shared with the other trees.
#include "../results/ResultsWindowFixture.h"
#include "support/ui/Eventually.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/main/filter/FoldersFilterPage.h"

namespace {

// Builds the Filter page over the fixture's runs and counters, and a fatal model tester checks the
// page's model on every change. EditOptions stands in for the dialog: it returns false, like
// Cancel, while m_nextOptions is empty, and otherwise copies those options in, like OK.
class FilterPageTest : public ResultsWindowTest
{
protected:
    FilterPageTest()
    {
        m_page = new CFoldersFilterPage(*m_results, m_runs, m_counters, TestTreeTexts(),
                                        theFileTypes.GetLastGroupIndex() + 1);
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_page->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        m_page->EditOptions = [this](FilterOptions& options) {
            if (!m_nextOptions)
                return false;
            options = *m_nextOptions;
            return true;
        };
    }

    // The page receives these options as the dialog's OK result and filters with them.
    void Apply(const FilterOptions& options)
    {
        m_nextOptions = options;
        m_page->OnOpenFilterOptions();
    }

    // FilteredView 0 is the folders layout, as the column count in the sheet test shows.
    static FilterOptions Mask(const std::wstring& mask, int32_t view)
    {
        FilterOptions options;
        options.AnyOn = options.NameMaskOn = true;
        options.NameMask = mask;
        options.FilteredView = view;
        return options;
    }

    // Four files and one folder. "*.jpg" takes b.jpg and a.JPG, since case is ignored, but not
    // d.jpg.txt, since a mask covers the whole name.
    std::vector<FoundItem> Items()
    {
        return {MakeItem(L"C:\\Photos\\", L"b.jpg", 4096), MakeItem(L"C:\\Photos\\Old\\", L"a.JPG", 10),
                MakeItem(L"C:\\Docs\\", L"c.doc", 2048), MakeFolder(L"C:\\", L"Photos"),
                MakeItem(L"C:\\Docs\\", L"d.jpg.txt", 1)};
    }

    CFoldersFilterPage* m_page = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::optional<FilterOptions> m_nextOptions;
};

// Whether any pixel of the link as drawn has the colour of a live link.
bool DrawnInLinkBlue(QWidget& link)
{
    // The link is grown to at least 200 by 20 so that its text is painted. The scan then looks for
    // pure blue, the #0000FF the link's text uses once it is live.
    link.resize(link.sizeHint().expandedTo(QSize(200, 20)));
    const QImage image = link.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(0, 0, 255))
                return true;
    return false;
}

// No run exists yet, so the link is disabled and grey. After a run and UpdateTexts it is live and
// blue, and once a filter is applied it offers to turn the filter off.
TEST_F(FilterPageTest, TheLinkSaysWhetherTheFilterIsOn)
{
    // Without a run the link cannot be used, and it is drawn grey, not as a link that can be clicked.
    EXPECT_FALSE(DrawnInLinkBlue(*m_page->Link()));
    EXPECT_FALSE(m_page->Link()->isEnabled()) << "no run yet";
    EXPECT_TRUE(m_page->Link()->text().contains(QStringLiteral("#999999")));
    Report(Items());
    m_page->UpdateTexts();
    EXPECT_TRUE(m_page->Link()->isEnabled());
    EXPECT_TRUE(DrawnInLinkBlue(*m_page->Link()));
    EXPECT_TRUE(m_page->Link()->text().contains(QStringLiteral("Turn ON filter")));
    Apply(Mask(L"*.jpg", 1));
    EXPECT_TRUE(m_page->Link()->text().contains(QStringLiteral("Turn OFF filter")));
    EXPECT_TRUE(m_page->Link()->text().contains(QStringLiteral("#0000FF")));
}

TEST_F(FilterPageTest, ItIsTheSheetsThirdPageAndShowsItsTreeInTheListWhenActivated)
{
    // The page is the sheet's third tab, and index 2 is the Filter page.
    ASSERT_EQ(m_results->Sheet()->indexOf(m_page), 2);
    EXPECT_EQ(m_results->Sheet()->tabText(2), QStringLiteral("Filter"));
    Report(Items());
    Apply(Mask(L"*.jpg", 0));
    m_results->Sheet()->setCurrentWidget(m_page);
    // The path runs from the top entry's first child (the run's root) through Source 0 and Photos
    // to Old.
    ResultTreeEntry* old =
        EntryAt(m_page->Tree(), {m_page->Tree().Top()->Children[0]->Text, L"Source 0", L"Photos", L"Old"});
    ASSERT_NE(old, nullptr);
    m_page->TreeView()->setCurrentIndex(m_page->Model()->IndexOf(old));
    EXPECT_EQ(Column(0), QStringList{"a.JPG"});
    EXPECT_EQ(m_results->ListModel()->columnCount(), 6) << "the folders layout's columns";
    Grab("filter-page");

    // Away to the File Types page and back: the entry still selected shows its files again.
    m_results->Sheet()->setCurrentWidget(m_results->FileTypesPage());
    // The File Types page uses 7 columns, so the column count shows which page the list follows.
    EXPECT_EQ(m_results->ListModel()->columnCount(), 7);
    m_results->Sheet()->setCurrentWidget(m_page);
    EXPECT_EQ(Column(0), QStringList{"a.JPG"});
    EXPECT_EQ(m_results->ListModel()->columnCount(), 6);
}

TEST_F(FilterPageTest, FoldersLayoutKeepsTheFoldersOfMatchingFilesOnly)
{
    Report(Items());
    Apply(Mask(L"*.jpg", 0));
    // The first line of the dump is skipped and the rest is compared. Only the folders that hold
    // matching files remain: Docs drops out, while Photos and Old stay.
    EXPECT_EQ(DumpTree(m_page->Tree()).substr(DumpTree(m_page->Tree()).find(L'\n') + 1),
              L"  Source 0 i2 s1 f0\n"
              L"    Photos i4 s1 f1\n"
              L"      Old i4 s1 f1\n")
        << DumpTree(m_page->Tree());
    // The counter shows 2 files with 4096 + 10 = 4106 bytes, which it writes as 4 KB.
    EXPECT_EQ(m_results->StatusCounterText(3), QStringLiteral("Filtered: 2 (4 KB)"));
    ExpectTreeInvariant(m_page->Tree());
}

// Two runs match nothing. Each run root gets a single placeholder child, and the counter shows 0
// with no size.
TEST_F(FilterPageTest, OptionsMatchingNothingGiveThePlaceholderPerRun)
{
    Report(Items());
    Report(Items());
    Apply(Mask(L"*.none", 1));
    ASSERT_EQ(m_page->Tree().Top()->Children.size(), 2u);
    for (const auto& root : m_page->Tree().Top()->Children) {
        ASSERT_EQ(root->Children.size(), 1u);
        EXPECT_EQ(root->Children[0]->Text, L"No deleted files match filter options");
    }
    EXPECT_EQ(m_results->StatusCounterText(3), QStringLiteral("Filtered: 0"));
}

// A stop clears the tree and the counter and switches the filter flags off while keeping the mask.
// It also resets every item's FilterTypesTreeItem, so no item points into the discarded tree.
TEST_F(FilterPageTest, AStopEmptiesTheTreeAndTurnsTheFilterOffKeepingItsValues)
{
    Report(Items());
    Apply(Mask(L"*.jpg", 1));
    ASSERT_FALSE(m_page->Tree().IsEmpty());
    m_page->OnFilterStopped();
    EXPECT_TRUE(m_page->Tree().IsEmpty());
    EXPECT_EQ(m_results->StatusCounterText(3), QStringLiteral("Filtered: 0"));
    EXPECT_TRUE(m_page->Link()->text().contains(QStringLiteral("Turn ON filter")));
    EXPECT_FALSE(m_page->Options().AnyOn);
    EXPECT_FALSE(m_page->Options().NameMaskOn);
    EXPECT_EQ(m_page->Options().NameMask, L"*.jpg");
    for (size_t i = 0; i < m_runs.At(0)->Count(); ++i)
        EXPECT_EQ(m_runs.At(0)->At(i).FilterTypesTreeItem, nullptr);
}

// Options equal to the current ones keep the same root entry, so the tree is not rebuilt. Cancel,
// where EditOptions returns false, keeps it too.
TEST_F(FilterPageTest, UnchangedOptionsDoNotRunTheFilterAgain)
{
    Report(Items());
    Apply(Mask(L"*.jpg", 1));
    ResultTreeEntry* root = m_page->Tree().Top()->Children[0].get();
    Apply(Mask(L"*.jpg", 1));
    EXPECT_EQ(m_page->Tree().Top()->Children[0].get(), root) << "the tree was not rebuilt";
    m_nextOptions.reset(); // Cancel
    m_page->OnOpenFilterOptions();
    EXPECT_EQ(m_page->Tree().Top()->Children[0].get(), root);
}

// In view 1 the first entry under the run holds both jpg files, which lie below Photos. Checking
// Photos in the Folders tree runs in the background, and Eventually waits until that work is done
// before the mark is read.
TEST_F(FilterPageTest, ChecksInTheOtherTreesReachTheFilterTree)
{
    Report(Items());
    Apply(Mask(L"*.jpg", 1));
    ResultTreeEntry* pictures = m_page->Tree().Top()->Children[0]->Children[0].get();
    EXPECT_EQ(pictures->State, CheckUnchecked);
    ResultTreeEntry* photos =
        EntryAt(m_results->FoldersTree(),
                {m_results->FoldersTree().Top()->Children[0]->Text, L"Source 0", L"Photos"});
    ASSERT_NE(photos, nullptr);
    ASSERT_TRUE(m_results->StartCheckTreeItems(TreeRole::Folders, photos));
    ASSERT_TRUE(ondrevo::test::Eventually([&] { return !m_results->IsCheckBusy(); }));
    EXPECT_EQ(pictures->State, CheckChecked);
    ExpectTreeInvariant(m_page->Tree());

    // Filtering again with files selected: the marks start right.
    Apply(Mask(L"*", 0));
    ExpectTreeInvariant(m_page->Tree());
    EXPECT_EQ(m_page->Tree().Top()->Children[0]->State, CheckPartial);
}

} // namespace
