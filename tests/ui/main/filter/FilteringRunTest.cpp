// The filtering run: what reaches the page and in which order, the counters, and a stop by the button
// or by Esc while the worker runs.
#include "ui/main/filter/FilteringRun.h"
#include "engine/ResultSet.h"
#include "ui/main/filter/FilteringDlg.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Items are named "even<i>.jpg" or "odd<i>.jpg" alternately, so the "even*" mask matches the even
// indexes. A nonzero everyFolder marks each index that is a multiple of it as a folder. For
// example, MakeRun(10, 4) makes 0, 4 and 8 folders, which leaves 2 and 6 as matching files.
std::shared_ptr<ResultSet> MakeRun(size_t files, size_t everyFolder = 0)
{
    auto run = std::make_shared<ResultSet>(0);
    for (size_t i = 0; i < files; ++i) {
        FoundItem item;
        item.Name = (i % 2 == 0 ? L"even" : L"odd") + std::to_wstring(i) + L".jpg";
        item.IsFolder = everyFolder != 0 && i % everyFolder == 0;
        run->Append(item);
    }
    return run;
}

// Records what the page would be asked, on the thread that asks.
class RecordingPlacement : public IFilterPlacement
{
public:
    void BeginRun(ResultSet* run) override { Events.push_back("begin " + Name(run)); }
    // Each index of the batch is recorded in order before AfterPlacing runs, and the whole batch
    // is reported as placed.
    uint32_t PlaceFiles(ResultSet* run, const std::vector<uint32_t>& indexes) override
    {
        for (uint32_t index : indexes)
            Placed.emplace_back(run, index);
        if (AfterPlacing)
            AfterPlacing();
        return static_cast<uint32_t>(indexes.size());
    }
    void EndRun(ResultSet* run) override { Events.push_back("end " + Name(run)); }

    // Any run other than First reads "second", including a null one.
    std::string Name(ResultSet* run) const { return run == First ? "first" : "second"; }

    ResultSet* First = nullptr;
    std::function<void()> AfterPlacing;
    std::vector<std::string> Events;
    std::vector<std::pair<ResultSet*, uint32_t>> Placed;
};

// Both AnyOn and NameMaskOn are set along with the mask.
FilterOptions EvenFiles()
{
    FilterOptions options;
    options.AnyOn = options.NameMaskOn = true;
    options.NameMask = L"even*";
    return options;
}

TEST(FilteringRun, EveryItemIsTestedAndMatchingFilesArePlacedInOrder)
{
    const auto first = MakeRun(10, 4); // items 0, 4 and 8 are folders
    const auto second = MakeRun(5000);
    RecordingPlacement placement;
    placement.First = first.get();
    FilteringProgress progress;
    // 10 items in the first run plus 5000 in the second, so Percent reaches 100 once all are
    // tested.
    progress.Total = 5010;
    const bool stopped =
        RunFiltering({first, second}, EvenFiles(), progress, placement, [](std::function<void()> f) {
            f();
            return true;
        });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(placement.Events,
              (std::vector<std::string>{"begin first", "end first", "begin second", "end second"}));
    // Two matches come from the first run (2 and 6) and 2500 from the even half of the second.
    ASSERT_EQ(placement.Placed.size(), 2u + 2500u);
    EXPECT_EQ(placement.Placed[0], std::make_pair(first.get(), 2u)) << "folders are never placed";
    EXPECT_EQ(placement.Placed[1], std::make_pair(first.get(), 6u));
    EXPECT_EQ(placement.Placed.back(), std::make_pair(second.get(), 4998u));
    // 10 + 5000: folders count as processed even though only files can match.
    EXPECT_EQ(progress.Processed.load(), 5010u) << "folders count as tested";
    EXPECT_EQ(progress.Filtered.load(), 2502u);
    EXPECT_EQ(progress.Percent(), 100);
}

TEST(FilteringRun, ARunWithoutItemsStillBeginsAndEnds)
{
    RecordingPlacement placement;
    const auto empty = MakeRun(0);
    placement.First = empty.get();
    FilteringProgress progress;
    RunFiltering({empty}, EvenFiles(), progress, placement, [](std::function<void()> f) {
        f();
        return true;
    });
    EXPECT_EQ(placement.Events, (std::vector<std::string>{"begin first", "end first"}));
    // Nothing was processed and Total was left as constructed, so the percent reads 0.
    EXPECT_EQ(progress.Percent(), 0);
}

TEST(FilteringRun, StopFlagOrADroppedCallEndsTheRunWithoutItsEnd)
{
    const auto run = MakeRun(20000);
    RecordingPlacement placement;
    placement.First = run.get();
    FilteringProgress progress;
    int calls = 0;
    EXPECT_TRUE(RunFiltering({run}, EvenFiles(), progress, placement, [&](std::function<void()> f) {
        f();
        // Stop is raised after the second handed-over call. The run then reports it was stopped
        // and never reaches "end first".
        if (++calls == 2)
            progress.Stop = true;
        return true;
    }));
    EXPECT_EQ(placement.Events, std::vector<std::string>{"begin first"});

    RecordingPlacement dropped;
    FilteringProgress fresh;
    EXPECT_TRUE(
        RunFiltering({run}, EvenFiles(), fresh, dropped, [](std::function<void()>) { return false; }));
    EXPECT_TRUE(dropped.Placed.empty());
}

TEST(FilteringDialog, ACompleteRunClosesTheDialogByItself)
{
    // 3000 items with every tenth one a folder gives 300 folders, all at even indexes. 1500 even
    // indexes minus 300 folders leaves 1200 matches, shown as "1 200"; row 1 shows all 3000 as
    // tested.
    const auto run = MakeRun(3000, 10);
    RecordingPlacement placement;
    placement.First = run.get();
    int stops = 0;
    // The last argument is the stop callback. It is counted so the test can show a run that ends
    // on its own never calls it.
    CFilteringDlg dialog({run}, EvenFiles(), placement, [&] { ++stops; });
    EXPECT_EQ(dialog.RowValue(0), QStringLiteral("0"));
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(placement.Events.back(), "end first");
    EXPECT_EQ(dialog.RowValue(0), QStringLiteral("1 200"));
    EXPECT_EQ(dialog.RowValue(1), QStringLiteral("3 000"));
    EXPECT_EQ(dialog.ShownPercent(), 100);
}

TEST(FilteringDialog, StopAndEscEndTheRunAndTellThePageOnce)
{
    for (const bool byEscape : {false, true}) {
        std::vector<std::shared_ptr<ResultSet>> runs;
        // 40 runs of 5000 items make 200000 in all, so a Processed total below that shows the run
        // was cut short.
        for (int i = 0; i < 40; ++i)
            runs.push_back(MakeRun(5000));
        RecordingPlacement placement;
        placement.First = runs[0].get();
        int stops = 0;
        CFilteringDlg dialog(runs, EvenFiles(), placement, [&] { ++stops; });
        // The user presses once the third batch is in the tree.
        int batches = 0;
        placement.AfterPlacing = [&] {
            if (++batches != 3)
                return;
            // The press is posted to the dialog's thread, where the event loop of exec delivers
            // it, rather than acted on inside PlaceFiles.
            QTimer::singleShot(0, &dialog, [&] {
                if (byEscape)
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                else
                    dialog.findChild<QPushButton*>()->click();
            });
        };
        EXPECT_EQ(dialog.exec(), QDialog::Rejected) << byEscape;
        // The stop callback fires exactly once, whether the stop came from the button or from Esc.
        EXPECT_EQ(stops, 1) << byEscape;
        EXPECT_LT(dialog.Progress().Processed.load(), 200000u) << "stopped before the end";
        const size_t placed = placement.Placed.size();
        QTest::qWait(50); // a negative check: a batch placed after the stop would arrive in this time
        EXPECT_EQ(placement.Placed.size(), placed) << "nothing reaches the page after the stop";
    }
}

} // namespace
