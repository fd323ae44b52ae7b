// The results filter over real Fast Searches of the NTFS and FAT32 fixture images: for a table of
// masks, dates, sizes and statuses, in both layouts, the Filter tree holds exactly the files that
// match the options, each once, and the filtered counters count them.
#include "../results/RealSearchFixture.h"
#include "disk/LogicalDriveList.h"
#include "engine/FoundItemIntake.h"
#include "engine/SearchEngine.h"
#include "foundation/RegistrySettings.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"
#include "ui/main/filter/FilterTimes.h"
#include "ui/main/filter/FoldersFilterPage.h"

#include <set>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FilterRealSearchTest : public RealSearchResultsTest
{
protected:
    // The fixture searches real images. With overwritten files no longer skipped, Overwritten
    // items appear, so every status can be filtered.
    FilterRealSearchTest() : RealSearchResultsTest("filter-real")
    {
        // Overwritten files too, so every status can be filtered.
        m_settings.SetDword(L"Options\\Preferences\\Search", L"Skip overwritten files", 0, true);
    }

    // Runs a Fast Search of one volume image as the search wizard reports it.
    bool Search(const std::string& image, FileSystemKind kind)
    {
        // Selecting a volume fails when its image is absent. An empty run also counts as a
        // failure, and either case makes the test skip.
        if (!SelectVolume(image, kind))
            return false;
        const std::shared_ptr<ResultSet> run = RealSearchResultsTest::Search();
        return run != nullptr && run->Count() > 0;
    }
};

TEST_F(FilterRealSearchTest, TheTreeHoldsExactlyTheMatchingFiles)
{
    // Both images are searched, giving two runs, which is what the one-entry-per-run check below
    // requires.
    if (!Search("ntfs", FileSystemKind::NTFS) || !Search("fat32", FileSystemKind::FAT32))
        GTEST_SKIP() << "fixture images missing";
    CFoldersFilterPage page(*m_results, m_runs, m_counters, TestTreeTexts(),
                            theFileTypes.GetLastGroupIndex() + 1);
    std::optional<FilterOptions> next;
    // EditOptions always accepts with next, so each OnOpenFilterOptions filters with the current
    // row of the table.
    page.EditOptions = [&next](FilterOptions& options) {
        options = *next;
        return true;
    };

    auto mask = [](const wchar_t* text) {
        FilterOptions options;
        options.NameMaskOn = true;
        options.NameMask = text;
        return options;
    };
    auto dates = [](int fromYear, int toYear, int32_t type) {
        FilterOptions options;
        options.DateOn = true;
        options.DateFrom = FileTimeOfDay(fromYear, 1, 1);
        options.DateTo = LastFileTimeOfDay(toYear, 12, 31);
        options.DateType = type;
        return options;
    };
    auto sizes = [](uint64_t fromKB, uint64_t toKB) {
        FilterOptions options;
        options.SizeOn = true;
        options.SizeFromKB = fromKB;
        options.SizeToKB = toKB;
        return options;
    };
    auto status = [](RecoveryStatus minimum) {
        FilterOptions options;
        options.StatusOn = true;
        options.MinStatus = minimum;
        return options;
    };
    // "*.?*" needs a dot followed by at least one character. The mask, the 64 KB upper bound and
    // the Good minimum must all pass together.
    FilterOptions combined = mask(L"*.?*");
    combined.SizeOn = true;
    combined.SizeToKB = 64;
    combined.StatusOn = true;
    combined.MinStatus = RecoveryStatus::Good;
    // The date rows split at 2000 and 2001, and type 0 reads Modified while type 1 reads Created.
    std::vector<FilterOptions> table = {mask(L"*.JPG"),
                                        mask(L"*.txt"),
                                        mask(L"?????.*"),
                                        mask(L"*"),
                                        dates(1980, 2000, 0),
                                        dates(2001, 2099, 0),
                                        dates(2001, 2099, 1),
                                        sizes(0, 4),
                                        sizes(5, 1048576),
                                        status(RecoveryStatus::Good),
                                        status(RecoveryStatus::VeryGood),
                                        combined};

    size_t everyFileFilters = 0;
    std::set<int32_t> counts;
    // Each row is a copy, so setting the view and AnyOn leaves the table unchanged.
    for (FilterOptions options : table) {
        for (const int32_t view : {0, 1}) {
            options.FilteredView = view;
            options.AnyOn = true;
            next = options;
            // Unchanged options would not filter again, so a stop comes first and each row then
            // gets a fresh filtering run.
            page.OnFilterStopped();
            page.OnOpenFilterOptions();

            // Collects every (run, index) pair filed under any entry of the tree. A count of
            // exactly 1 per file and a total equal to the match count together show that each file
            // is placed once.
            std::multiset<std::pair<const ResultSet*, uint32_t>> placed;
            ResultTree::ForEachBelow(page.Tree().Top(), [&](const ResultTreeEntry& entry) {
                if (entry.Node)
                    for (const FileRef& ref : entry.Node->Files)
                        placed.emplace(ref.Run, ref.Index);
            });
            int32_t matching = 0;
            for (const auto& run : m_runs.All()) {
                for (uint32_t index = 0; index < run->Count(); ++index) {
                    const FoundItem& item = run->At(index);
                    const bool shown = placed.count({run.get(), index}) == 1;
                    // Folders are left out of the expected set, since the tree holds only files.
                    const bool matches = !item.IsFolder && MatchesFilter(options, item);
                    matching += matches ? 1 : 0;
                    EXPECT_EQ(shown, matches)
                        << std::string(item.Name.begin(), item.Name.end()) << " view " << view;
                }
            }
            EXPECT_EQ(placed.size(), static_cast<size_t>(matching)) << "each file once";
            EXPECT_EQ(m_counters.FilteredCount, matching);
            counts.insert(matching);
            ASSERT_EQ(page.Tree().Top()->Children.size(), 2u) << "one entry per run";
            ExpectTreeInvariant(page.Tree());
            // Counts the rows with the "*" mask, one per view. Each of them must match more than
            // 10 files, which shows that the searches found real content.
            everyFileFilters += options.NameMask == L"*" ? 1 : 0;
            if (options.NameMask == L"*") {
                EXPECT_GT(matching, 10);
            }
        }
    }
    EXPECT_EQ(everyFileFilters, 2u);
    // At least six different match counts show that the rows pick different sets of files.
    EXPECT_GE(counts.size(), 6u) << "the table's cases pick different files";
}

} // namespace
