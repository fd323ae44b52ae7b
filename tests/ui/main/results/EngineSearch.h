#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "engine/FoundItemIntake.h"
#include "engine/SearchEngine.h"
#include "support/ui/Eventually.h"
#include "ui/main/results/MainResults.h"

// Runs the engine's search on a worker thread and reports it to the window's results as the search
// wizard does (the run's start at once, found items by count as they come, the end once the engine
// returns), serving the window until its trees are finished; onProgress sees each progress report
// on the search thread (to stop the search, say). The run's result set.
inline std::shared_ptr<ResultSet> SearchIntoResults(CSearchEngine& engine, CMainResults& window,
                                                    std::function<void(SearchProgress*)> onProgress = {})
{
    std::shared_ptr<ResultSet> run;
    QPointer<CMainResults> results(&window);
    std::atomic<bool> done{false};
    // As the search wizard does before it reports the end: ready again once the trees are finished.
    window.SetResultsReady(false);
    std::thread worker([&] {
        engine.Run(
            [&onProgress](SearchProgress* progress) {
                if (onProgress)
                    onProgress(progress);
            },
            [&](ResultSet* set, FoundItem* item) {
                if (!item) {
                    run = engine.CurrentResultSet;
                    QMetaObject::invokeMethod(
                        results, [&, begun = run] { results->OnSearchBegin(begun); },
                        Qt::BlockingQueuedConnection);
                    return;
                }
                StoreFoundItem(engine, *set, *item);
                QMetaObject::invokeMethod(
                    results,
                    [results, found = run, count = static_cast<int64_t>(set->Count())] {
                        if (results)
                            results->OnFilesFound(found, count);
                    },
                    Qt::QueuedConnection);
            });
        // Done only once the end has reached the window: until then the results still read as
        // ready from the run before.
        QMetaObject::invokeMethod(
            results,
            [results, ended = run, &done] {
                if (results)
                    results->OnSearchEnd(ended);
                done = true;
            },
            Qt::QueuedConnection);
    });
    EXPECT_TRUE(
        ondrevo::test::Eventually([&] { return done && !window.IsTakingIn() && window.IsResultsReady(); }));
    worker.join();
    QTest::qWait(0);
    return run;
}
