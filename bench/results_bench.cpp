// Takes search results into the main window's results exactly as the window does (the same intake,
// trees, list model and check marks, headless), and reports what it costs:
//   results_bench               a synthetic run of 1,000,000 items over 10,000 folders
//   results_bench IMAGE...      a real Fast Search of the volume images
//   results_bench --complete IMAGE...
//                               a real Complete Search of them (a deep chain of lost folders)
// Found items reach the window as the search wizard reports them: their count, posted from the
// searching thread, taken in a slice per event-loop turn. Printed: the time to take the items in,
// to finish both trees, to sort the largest node by each column (and a node of every file), to check
// and uncheck the run's root in each tree, the longest gap between event-loop turns while items arrive, and
// the heap the trees and models add per item over the found items themselves; then the results filter (a name
// mask, a date range and a minimum status) is run over the run and its tree built, in each layout, behind its
// progress dialog. The last line of each case is "items=N intake_s=S trees_s=S sort_s=S check_s=S
// longest_busy_ms=M bytes_per_item=B filter_s=S seconds=S peak_rss_mib=M", the last two for the whole process
// (the search too, for an image).

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchMeasures.h"
#include "disk/LogicalDisk.h"
#include "disk/LogicalDriveList.h"
#include "engine/FoundItemIntake.h"
#include "engine/SearchEngine.h"
#include "formats/FileTypes.h"
#include "foundation/DisplayTexts.h"
#include "foundation/LanguageManager.h"
#include "foundation/RegistrySettings.h"
#include "platform/TextEncoding.h"
#include "ui/main/filter/FilterTimes.h"
#include "ui/main/filter/FoldersFilterPage.h"
#include "ui/main/models/ResultSorting.h"
#include "ui/main/results/MainResults.h"
#include "ui/main/results/ResultListView.h"
#include "ui/main/results/ResultTreePage.h"

namespace fs = std::filesystem;

namespace {

// Started as the program starts: the whole run's seconds.
QElapsedTimer theProcessTimer;

double Seconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

size_t HeapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// The longest time the interface thread spent between two turns of its event loop.
class TurnWatch
{
public:
    TurnWatch()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void Start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double StopMs()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
        return static_cast<double>(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void WaitFor(const std::function<bool()>& done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A synthetic run as a large NTFS volume gives it: 100 folders of 100 subfolders, 100 files each,
// names, sizes, times and ratings spread out, types by extension.
std::shared_ptr<ResultSet> SyntheticRun(size_t items)
{
    auto run = std::make_shared<ResultSet>(GetCurrentFileTime());
    const wchar_t* const extensions[] = {L"jpg", L"doc", L"mp3", L"zip", L"txt", L"png", L"xls", L"dat"};
    std::mt19937_64 random(42);
    for (size_t i = 0; i < items; ++i) {
        FoundItem item;
        item.Deleted = true;
        const size_t folder = i % 10'000;
        wchar_t path[64];
        std::swprintf(path, 64, L"C:\\dir%03zu\\sub%02zu\\", folder / 100, folder % 100);
        item.FolderPath = path;
        wchar_t name[64];
        std::swprintf(name, 64, L"File%07llu.%ls", static_cast<unsigned long long>(random() % 10'000'000),
                      extensions[i % 8]);
        item.Name = name;
        item.Size = random() % (64ULL << 20);
        item.TimeFormat = FileSystemKind::NTFS;
        item.Modified = 125'000'000'000'000'000ULL + random() % 10'000'000'000'000'000ULL;
        item.Created = item.Modified - random() % 1'000'000'000'000ULL;
        item.Status = static_cast<RecoveryStatus>(random() % 6);
        item.ChosenType = theFileTypes.FindByFileName(item.Name);
        item.SourceIndex = 0;
        item.MftRecord = i + 16;
        run->Append(item);
    }
    return run;
}

struct Figures
{
    size_t Items = 0;
    double IntakeS = 0, TreesS = 0, SortS = 0, CheckS = 0, LongestBusyMs = 0, FinishBusyMs = 0;
    double BytesPerItem = 0;
    double FilterS = 0;
};

// The window's results, in a window shown on the headless platform.
struct Window
{
    QWidget Frame;
    std::unique_ptr<CMainResults> Results;

    explicit Window(ResultSetList& runs, ScannedSourceList& sources)
    {
        CMainResults::Environment environment = CMainResults::Environment::Program();
        environment.Runs = &runs;
        environment.Texts.SourceName = [&sources](int32_t index) {
            DiskSource source;
            return sources.Get(index, source) ? GetDiskSourceDisplayName(source)
                                              : std::wstring(L"Logical disk (C:)");
        };
        Results = std::make_unique<CMainResults>(std::move(environment), &Frame);
        auto* layout = new QHBoxLayout(&Frame);
        layout->addWidget(Results->Sheet(), 1);
        layout->addWidget(Results->List(), 3);
        Frame.resize(1200, 800);
        Frame.show();
    }
};

// Sorts a node by every sort column (ascending); returns the slowest time.
double SortEveryColumn(ResultTreeNode& node, const char* label)
{
    double slowest = 0;
    std::printf("  sort %s (%zu files):", label, node.Files.size());
    for (int32_t column = ColumnName; column <= ColumnCreated; ++column) {
        QElapsedTimer timer;
        timer.start();
        SortNodeFiles(node, column, column % 2 == 1, L"Unknown");
        const double seconds = Seconds(timer);
        slowest = std::max(slowest, seconds);
        std::printf(" %d=%.3f", column, seconds);
    }
    std::printf(" s\n");
    return slowest;
}

// After the run was taken in: sorting and checks. Returns the heap in use while the window shows the
// run, before anything was sorted or checked.
size_t Measure(Window& window, ResultSet& run, Figures& figures)
{
    CMainResults& results = *window.Results;
    ResultTreeNode* largest = nullptr;
    ResultTree::ForEachBelow(results.FoldersTree().Top(), [&](const ResultTreeEntry& entry) {
        if (entry.Node && (!largest || entry.Node->Files.size() > largest->Files.size()))
            largest = entry.Node.get();
    });
    ResultTreeNode* largestGroup = nullptr;
    for (const auto& group : results.FileTypesTree().Top()->Children.back()->Children)
        if (group->Node && (!largestGroup || group->Node->Files.size() > largestGroup->Files.size()))
            largestGroup = group->Node.get();

    // The list showing the largest group, as a user who opens it sees it.
    results.FileTypesPage()->TreeView()->setCurrentIndex(results.FileTypesPage()->Model()->IndexOf(
        results.FileTypesTree().Top()->Children.back()->Children.front().get()));
    QApplication::processEvents();
    const size_t heapShown = HeapInUse();

    if (largest)
        figures.SortS = std::max(figures.SortS, SortEveryColumn(*largest, "largest folder"));
    if (largestGroup)
        figures.SortS = std::max(figures.SortS, SortEveryColumn(*largestGroup, "largest group"));
    ResultTreeNode everyFile;
    for (uint32_t i = 0; i < run.Count(); ++i)
        if (!run.At(i).IsFolder)
            everyFile.Files.push_back({&run, i});
    figures.SortS = std::max(figures.SortS, SortEveryColumn(everyFile, "every file"));

    // From the File Types tree too: its files' marks climb the folders they sit in, a deep chain's
    // whole depth.
    const std::pair<TreeRole, ResultTreeEntry*> roots[] = {
        {TreeRole::Folders, results.FoldersTree().Top()->Children.back().get()},
        {TreeRole::Types, results.FileTypesTree().Top()->Children.back().get()}};
    for (const auto& [role, root] : roots)
        for (const char* what : {"check", "uncheck"}) {
            TurnWatch watch;
            QElapsedTimer timer;
            timer.start();
            watch.Start();
            results.StartCheckTreeItems(role, root);
            WaitFor([&] { return !results.IsCheckBusy(); });
            const double seconds = Seconds(timer);
            std::printf("  %s the %s root: %.3f s (selected %d, longest gap %.1f ms)\n", what,
                        role == TreeRole::Folders ? "folders" : "file types", seconds,
                        results.Counters().ToUndeleteCount, watch.StopMs());
            figures.CheckS = std::max(figures.CheckS, seconds);
        }
    return heapShown;
}

// The filter over every run: *.jpg files modified in 2005 to 2030 of at least Medium status, in both
// layouts, each run and tree timed from the options' OK to the tree on screen.
void MeasureFilter(Window& window, ResultSetList& runs, Figures& figures)
{
    CMainResults& results = *window.Results;
    auto* page = new CFoldersFilterPage(results, runs, theResultCounters, ResultTreeTexts::Program(),
                                        theFileTypes.GetLastGroupIndex() + 1);
    results.Sheet()->setCurrentWidget(page);
    for (const int32_t view : {1, 0}) {
        FilterOptions options;
        options.AnyOn = options.NameMaskOn = options.DateOn = options.StatusOn = true;
        options.NameMask = L"*.JPG";
        options.DateFrom = FileTimeOfDay(2005, 1, 1);
        options.DateTo = LastFileTimeOfDay(2030, 12, 31);
        options.MinStatus = RecoveryStatus::Medium;
        options.FilteredView = view;
        page->EditOptions = [options](FilterOptions& edited) {
            edited = options;
            return true;
        };
        page->OnFilterStopped(); // a fresh start for each layout: the switches off
        TurnWatch watch;
        QElapsedTimer timer;
        timer.start();
        watch.Start();
        page->OnOpenFilterOptions();
        const double seconds = Seconds(timer);
        std::printf("  filter (%s layout): %.3f s, %d files placed, longest gap %.1f ms\n",
                    view != 0 ? "file-types" : "folders", seconds, results.Counters().FilteredCount,
                    watch.StopMs());
        figures.FilterS = std::max(figures.FilterS, seconds);
    }
    delete page;
}

// The heap the trees and models hold per item: what goes when the window's results are let go.
void MeasureRelease(Window& window, size_t heapShown, Figures& figures)
{
    window.Results.reset();
    figures.BytesPerItem =
        (static_cast<double>(heapShown) - static_cast<double>(HeapInUse())) / figures.Items;
}

void Print(const char* label, const Figures& f)
{
    std::printf(
        "  %s: finishing the trees kept the interface thread busy for at most %.1f ms; peak RSS %.0f MiB\n",
        label, f.FinishBusyMs, PeakRssMiB());
    std::printf("items=%zu intake_s=%.3f trees_s=%.3f sort_s=%.3f check_s=%.3f longest_busy_ms=%.1f "
                "bytes_per_item=%.0f filter_s=%.3f seconds=%.3f peak_rss_mib=%.1f\n",
                f.Items, f.IntakeS, f.TreesS, f.SortS, f.CheckS, f.LongestBusyMs, f.BytesPerItem, f.FilterS,
                Seconds(theProcessTimer), PeakRssMiB());
    std::fflush(stdout);
}

// Takes a run in through the window while a thread delivers its items.
template <typename Deliver> void TakeIn(CMainResults& results, Deliver deliver, Figures& figures)
{
    TurnWatch watch;
    QElapsedTimer timer;
    timer.start();
    watch.Start();
    std::atomic<bool> delivered{false};
    std::thread worker([&] {
        deliver();
        delivered = true;
    });
    WaitFor([&] { return delivered.load() && !results.IsTakingIn(); });
    worker.join();
    QApplication::processEvents();
    WaitFor([&] { return !results.IsTakingIn(); });
    figures.IntakeS = Seconds(timer);
    figures.LongestBusyMs = watch.StopMs();
}

// The run ends: both trees are finished.
void Finish(CMainResults& results, const std::shared_ptr<ResultSet>& run, Figures& figures)
{
    TurnWatch watch;
    QElapsedTimer finish;
    finish.start();
    watch.Start();
    results.OnSearchEnd(run);
    WaitFor([&] { return results.IsResultsReady(); });
    figures.TreesS = Seconds(finish);
    figures.FinishBusyMs = watch.StopMs();
}

int SyntheticCase(size_t items)
{
    std::printf("synthetic run: %zu items over 10 000 folders\n", items);
    ResultSetList runs;
    ScannedSourceList sources;
    auto run = SyntheticRun(items);
    runs.Append(run);
    Figures figures;
    figures.Items = items;
    {
        Window window(runs, sources);
        CMainResults& results = *window.Results;
        QPointer<CMainResults> target(&results);
        results.OnSearchBegin(run);
        TakeIn(
            results,
            [&] {
                // A search that finds items faster than any window takes them: counts in steps of 1000.
                for (size_t count = 1000; count <= items; count += 1000)
                    QMetaObject::invokeMethod(
                        target,
                        [target, run, count] { target->OnFilesFound(run, static_cast<int64_t>(count)); },
                        Qt::QueuedConnection);
                QMetaObject::invokeMethod(
                    target, [target, run, items] { target->OnFilesFound(run, static_cast<int64_t>(items)); },
                    Qt::QueuedConnection);
            },
            figures);
        Finish(results, run, figures);
        const size_t heapShown = Measure(window, *run, figures);
        MeasureFilter(window, runs, figures);
        MeasureRelease(window, heapShown, figures);
    }
    Print("synthetic", figures);
    return 0;
}

int ImageCase(const std::vector<std::string>& images, SearchMethod method)
{
    std::printf("%s Search of %zu image(s)\n", method == SearchMethod::Complete ? "Complete" : "Fast",
                images.size());
    const fs::path settingsFolder =
        fs::temp_directory_path() / ("results_bench-" + std::to_string(::getpid()));
    fs::create_directories(settingsFolder);
    CRegistrySettings settings(settingsFolder / "settings.xml");
    settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    settings.SetDword(L"Options\\Preferences\\Search", L"Skip overwritten files", 0, true);
    SearchSelection selection;
    selection.CurrentSearchMethod = method;
    for (const std::string& image : images) {
        DiskSource source;
        source.Kind = DiskSourceKind::LogicalDiskImage;
        source.ImagePath = ondrevo::Utf8ToWide(fs::absolute(image).string());
        std::error_code error;
        source.Size = fs::file_size(image, error);
        CLogicalDisk disk;
        if (error || disk.Open(source) != 0) {
            std::fprintf(stderr, "results_bench: cannot open %s\n", image.c_str());
            fs::remove_all(settingsFolder);
            return 1;
        }
        source.FileSystem = disk.GetFileSystem();
        selection.SelectedLogicalDisks.push_back(source);
    }
    ResultSetList runs;
    ScannedSourceList sources;
    CSearchEngine engine(selection, runs, sources, settings);
    Figures figures;
    std::shared_ptr<ResultSet> run;
    {
        Window window(runs, sources);
        CMainResults& results = *window.Results;
        QPointer<CMainResults> target(&results);
        TakeIn(
            results,
            [&] {
                engine.Run([](SearchProgress*) {},
                           [&](ResultSet* set, FoundItem* item) {
                               if (!item) {
                                   run = engine.CurrentResultSet;
                                   QMetaObject::invokeMethod(
                                       target, [target, begun = run] { target->OnSearchBegin(begun); },
                                       Qt::BlockingQueuedConnection);
                                   return;
                               }
                               const size_t count = StoreFoundItem(engine, *set, *item) + 1;
                               if (count % 256 == 0)
                                   QMetaObject::invokeMethod(
                                       target,
                                       [target, found = run, count] {
                                           target->OnFilesFound(found, static_cast<int64_t>(count));
                                       },
                                       Qt::QueuedConnection);
                           });
                if (run)
                    QMetaObject::invokeMethod(
                        target,
                        [target, found = run] {
                            target->OnFilesFound(found, static_cast<int64_t>(found->Count()));
                        },
                        Qt::QueuedConnection);
            },
            figures);
        Finish(results, run, figures);
        figures.Items = run ? run->Count() : 0;
        if (figures.Items == 0) {
            std::fprintf(stderr, "results_bench: the search found nothing\n");
            fs::remove_all(settingsFolder);
            return 1;
        }
        const size_t heapShown = Measure(window, *run, figures);
        MeasureFilter(window, runs, figures);
        MeasureRelease(window, heapShown, figures);
    }
    Print("images", figures);
    fs::remove_all(settingsFolder);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    theProcessTimer.start();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    theLanguageManager.LoadDefaultLanguage();
    std::vector<std::string> images(argv + 1, argv + argc);
    SearchMethod method = SearchMethod::Fast;
    if (!images.empty() && images[0] == "--complete") {
        method = SearchMethod::Complete;
        images.erase(images.begin());
        if (images.empty())
            images.emplace_back("--");
    }
    if (!images.empty() && images[0].rfind("--", 0) == 0) {
        std::fprintf(stderr, "usage: results_bench [[--complete] IMAGE...]\n");
        return 2;
    }
    return images.empty() ? SyntheticCase(1'000'000) : ImageCase(images, method);
}
