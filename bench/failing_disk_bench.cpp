// A Complete Search of a failing volume image against its zeroed twin, both served through the
// failing-sector FUSE file system of the tests (so both pay its cost):
//   failing_disk_bench [--bad N] [--seed S] [--runs R] [--work DIR] [--failure-delay-ms D]
//                      [--loop [--sector-size B]] [--reads K] IMAGE
// N sectors (1,000 unless given) are chosen at random, scattered over the image but for its first 32
// (a FAT32 volume's reserved sectors, without which there is no volume to search). The twin, with
// those sectors zeroed, is written to the work folder (under the image's name). Each search runs with the
// program's log in the work folder, best time of R runs. One line per image: seconds, FUSE read requests
// (failed), items found, and the bytes the log names unreadable (each byte once, however many lines name it);
// then one line setting them against the goal: lost bytes = bad sectors x 512, time within three
// times the zeroed run's, at most two failed reads per bad sector, and at most two requests of each
// bad sector (the most of any and the mean, from the file system's log of the requests). With a delay D the
// failing image is searched once more, served with a wait of D ms before each failed request (as a dying
// disk's own retries take), and its line and goal line follow. With --loop each served image is searched
// as a block device: a read-only loop device (logical sectors of B bytes, 512 unless given) over the
// served file, so that the reads go through the kernel's block layer and page cache as on a real disk;
// the twin alike. With --reads K (and --loop), before the searches, K reads of 4 KiB at random places
// of the failing device through one handle of the program's are timed before any request of the device
// failed and again after one failed request of it (its first bad sector): the cost of a read on a disk
// that has failed once. bench/failing-disk-runs makes the image and runs this.
// With --healthy the image is not served through FUSE: a read-only loop device over the image itself
// is searched (a Fast and a Complete Search of a volume; with --physical a Complete Search of the image
// as a whole disk), best time of R runs each (none with R = 0), and K reads of 4 KiB at random places
// (--reads, 2,000 unless given) are timed through one handle of the device, once and then once more, beside
// the same reads through the page cache of the image file (the second pass hits it): what a small read asked
// again costs. bench/healthy-disk-runs makes the images and runs this.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "PrivateBenchFolder.h"
#include "VolumeImageSearch.h"
#include "disk/LogicalDisk.h"
#include "disk/SectorRangeRead.h"
#include "engine/FoundItemIntake.h"
#include "engine/SearchEngine.h"
#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "platform/Clock.h"
#include "platform/DeviceFile.h"
#include "platform/TextEncoding.h"
#include "support/FuseFailingImage.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t SectorBytes = 512;
constexpr uint64_t ReservedSectors = 32;

struct Options
{
    uint64_t Bad = 1000;
    uint64_t Seed = 42;
    int Runs = 1;
    fs::path Work; // a private folder of the run's own when none is given
    fs::path Image;
    unsigned FailureDelayMs = 0;
    bool Loop = false;
    uint32_t SectorSize = 512;
    uint64_t Reads = 0;
    bool Healthy = false;
    bool Physical = false;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bad" && i + 1 < argc)
            options.Bad = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--seed" && i + 1 < argc)
            options.Seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--runs" && i + 1 < argc)
            options.Runs = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--work" && i + 1 < argc)
            options.Work = argv[++i];
        else if (arg == "--failure-delay-ms" && i + 1 < argc)
            options.FailureDelayMs = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--loop")
            options.Loop = true;
        else if (arg == "--sector-size" && i + 1 < argc)
            options.SectorSize = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--healthy")
            options.Healthy = true;
        else if (arg == "--physical")
            options.Physical = true;
        else if (arg == "--reads" && i + 1 < argc)
            options.Reads = std::strtoull(argv[++i], nullptr, 10);
        else if (!arg.empty() && arg[0] != '-' && options.Image.empty())
            options.Image = arg;
        else
            return false;
    }
    return !options.Image.empty();
}

std::vector<uint64_t> ChooseBadSectors(uint64_t sectors, uint64_t count, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<uint64_t> pick(ReservedSectors, sectors - 1);
    std::set<uint64_t> chosen;
    while (chosen.size() < std::min(count, sectors - ReservedSectors))
        chosen.insert(pick(random));
    return {chosen.begin(), chosen.end()};
}

// What the log says was lost: the unreadable byte ranges its lines name, merged, and its lines.
struct LoggedLoss
{
    uint64_t Bytes = 0;
    size_t Lines = 0;
    size_t EndOfDataLines = 0;
};

LoggedLoss ReadLoss(const fs::path& log)
{
    LoggedLoss loss;
    std::map<uint64_t, uint64_t> ranges; // start -> end, merged
    auto add = [&ranges](uint64_t start, uint64_t end) {
        auto it = ranges.upper_bound(start);
        if (it != ranges.begin() && std::prev(it)->second >= start)
            --it;
        while (it != ranges.end() && it->first <= end) {
            start = std::min(start, it->first);
            end = std::max(end, it->second);
            it = ranges.erase(it);
        }
        ranges[start] = end;
    };
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        unsigned long long start = 0, end = 0;
        if (const size_t at = line.find("Could not read sectors "); at != std::string::npos) {
            const size_t bytes = line.find(", bytes ", at);
            if (bytes != std::string::npos &&
                std::sscanf(line.c_str() + bytes, ", bytes %llu to %llu", &start, &end) == 2) {
                add(start, end);
                ++loss.Lines;
            }
        } else if (const size_t from = line.find("Could not read the volume from byte ");
                   from != std::string::npos) {
            if (std::sscanf(line.c_str() + from, "Could not read the volume from byte %llu to byte %llu",
                            &start, &end) == 2) {
                add(start, end);
                ++loss.Lines;
            } else {
                ++loss.EndOfDataLines;
            }
        }
    }
    for (const auto& [start, end] : ranges)
        loss.Bytes += end - start;
    return loss;
}

struct RunFigures
{
    double Seconds = 0;
    uint64_t Reads = 0;
    uint64_t FailedReads = 0;
    uint64_t ProgramReads = 0;   // the program's own read calls
    std::set<std::string> Items; // folder path, name and size of each item found
    LoggedLoss Loss;
    // The FUSE read requests that touched each bad sector: the most of any, and the mean.
    size_t MostRequestsOfASector = 0;
    double MeanRequestsPerSector = 0;
    std::map<uint64_t, size_t> Histogram; // bad sector -> requests that touched it
};

// "requests:sectors" for each count of requests a bad sector took, as {1:22, 2:180}.
std::string HistogramText(const std::map<uint64_t, size_t>& requests, size_t badSectors)
{
    std::map<size_t, size_t> bySize;
    for (const auto& [sector, count] : requests)
        ++bySize[count];
    if (requests.size() < badSectors)
        bySize[0] += badSectors - requests.size();
    std::string text = "{";
    for (const auto& [count, sectors] : bySize)
        text += (text.size() > 1 ? ", " : "") + std::to_string(count) + ":" + std::to_string(sectors);
    return text + "}";
}

// The cost of one 4 KiB read of the failing image as a block device through one handle, before any
// request of it failed and after one did (its first bad sector read).
bool TimeReads(const Options& options, const std::vector<uint64_t>& bad)
{
    ondrevo::test::CFuseFailingImage served(options.Image, bad);
    if (!served.IsMounted())
        return false;
    ondrevo::test::CLoopDevice loop(served.Path(), options.SectorSize);
    if (loop.Device().empty()) {
        std::fprintf(stderr, "failing_disk_bench: no loop device: %s\n", loop.WhyNot().c_str());
        return false;
    }
    ForgetUnreadableSectors();
    const ondrevo::platform::CUniqueFd fd = ondrevo::platform::OpenSourceReadOnly(loop.Device());
    const CSalvagedSource source(fd.Get());
    std::set<uint64_t> badPages;
    for (const uint64_t sector : bad)
        badPages.insert(sector * SectorBytes / 4096);
    const uint64_t pages = fs::file_size(options.Image) / 4096;
    std::mt19937_64 random(options.Seed);
    std::vector<uint64_t> places;
    while (places.size() < options.Reads) {
        const uint64_t page = random() % pages;
        // Only pages clear of bad sectors, and apart from them by more than a request near failures.
        const auto next = badPages.lower_bound(page >= 64 ? page - 64 : 0);
        if (next == badPages.end() || *next > page + 64)
            places.push_back(page * 4096);
    }
    std::vector<uint8_t> buffer(4096);
    const auto timeAll = [&] {
        const auto started = std::chrono::steady_clock::now();
        for (const uint64_t place : places)
            ReadRangeSalvaging(source, place, buffer.data(), buffer.size(), 0);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count() /
               static_cast<double>(places.size());
    };
    const double before = timeAll();
    ReadRangeSalvaging(source, bad.front() * SectorBytes, buffer.data(), SectorBytes, 0);
    const double after = timeAll();
    std::printf("reads: %llu of 4 KiB through one handle of %s (%u-byte sectors): %.1f us each before any "
                "failed request, %.1f us each after one\n",
                static_cast<unsigned long long>(places.size()), loop.Device().c_str(), options.SectorSize,
                before, after);
    std::fflush(stdout);
    return true;
}

void CountRequestsPerSector(const std::vector<ondrevo::test::FuseReadCall>& calls,
                            const std::vector<uint64_t>& bad, RunFigures& figures)
{
    const std::map<uint64_t, size_t> requests =
        ondrevo::test::RequestsPerBadSector(calls, std::set<uint64_t>(bad.begin(), bad.end()));
    size_t total = 0;
    figures.MostRequestsOfASector = 0;
    for (const auto& [sector, count] : requests) {
        figures.MostRequestsOfASector = std::max(figures.MostRequestsOfASector, count);
        total += count;
    }
    figures.MeanRequestsPerSector =
        bad.empty() ? 0.0 : static_cast<double>(total) / static_cast<double>(bad.size());
}

// One Complete Search of the image, with a private settings file.
std::set<std::string> CompleteSearch(const fs::path& image, const fs::path& settingsFile, uint64_t size)
{
    CRegistrySettings settings(settingsFile);
    settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    settings.SetDword(L"Options\\Preferences\\Search", L"Determine files types", 1, true);
    std::set<std::string> items;
    if (const auto set = CompleteSearchOfVolumeImage(image, settings, size)) {
        for (size_t i = 0; i < set->Count(); ++i) {
            const FoundItem& item = set->At(i);
            items.insert(ondrevo::WideToUtf8(item.FolderPath + item.Name) + "\t" + std::to_string(item.Size));
        }
    }
    return items;
}

bool Run(const Options& options, const char* name, const fs::path& image, const std::vector<uint64_t>& bad,
         RunFigures& figures, unsigned failureDelayMs = 0)
{
    const fs::path log = options.Work / (std::string("failing-disk-") + name + ".log");
    ondrevo::test::FuseFailingOptions serving;
    serving.FailureDelay = std::chrono::milliseconds(failureDelayMs);
    serving.LogCalls = true;
    for (int run = 0; run < options.Runs; ++run) {
        ondrevo::test::CFuseFailingImage served(image, bad, serving);
        if (!served.IsMounted()) {
            std::fprintf(stderr, "failing_disk_bench: cannot serve %s through FUSE: %s\n", image.c_str(),
                         served.WhyNot().c_str());
            return false;
        }
        std::unique_ptr<ondrevo::test::CLoopDevice> loop;
        fs::path searched = served.Path();
        if (options.Loop) {
            loop = std::make_unique<ondrevo::test::CLoopDevice>(served.Path(), options.SectorSize);
            if (loop->Device().empty()) {
                std::fprintf(stderr, "failing_disk_bench: no loop device over %s: %s\n",
                             served.Path().c_str(), loop->WhyNot().c_str());
                return false;
            }
            searched = loop->Device();
        }
        // Every run finds the disk as a new one: nothing of an earlier run's sectors is known.
        ForgetUnreadableSectors();
        theLog.Open(log.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"bench", L"", L"", L"");
        const fs::path settingsFile =
            options.Work / ("failing-disk-settings-" + std::to_string(::getpid()) + ".xml");
        const int64_t started = ondrevo::platform::MonotonicMilliseconds();
        const uint64_t readsBefore = ondrevo::platform::CountSourceReads().Begun;
        std::set<std::string> items = CompleteSearch(searched, settingsFile, fs::file_size(image));
        const uint64_t programReads = ondrevo::platform::CountSourceReads().Begun - readsBefore;
        const double seconds =
            static_cast<double>(ondrevo::platform::MonotonicMilliseconds() - started) / 1000.0;
        theLog.Close();
        fs::remove(settingsFile);
        if (run == 0 || seconds < figures.Seconds) {
            figures.Seconds = seconds;
            figures.Reads = served.ReadCount();
            figures.ProgramReads = programReads;
            figures.FailedReads = served.FailedReadCount();
            figures.Items = std::move(items);
            figures.Loss = ReadLoss(log);
            CountRequestsPerSector(served.Calls(), bad, figures);
            figures.Histogram = ondrevo::test::RequestsPerBadSector(
                served.Calls(), std::set<uint64_t>(bad.begin(), bad.end()));
            // The requests the file system answered, one line each ("OFFSET SIZE RESULT"): where
            // the time went.
            std::ofstream callList(options.Work / (std::string("failing-disk-") + name + ".calls"));
            for (const ondrevo::test::FuseReadCall& call : served.Calls())
                callList << call.Offset << ' ' << call.Size << ' ' << call.Result << '\n';
        }
        loop.reset();
    }
    std::ofstream list(options.Work / (std::string("failing-disk-") + name + ".items"));
    for (const std::string& item : figures.Items)
        list << item << '\n';
    std::printf(
        "%s: seconds=%.3f program_reads=%llu fuse_reads=%llu failed_reads=%llu items=%zu lost_bytes=%llu "
        "unreadable_lines=%zu end_of_data_lines=%zu requests_per_bad_sector=%s log=%s\n",
        name, figures.Seconds, static_cast<unsigned long long>(figures.ProgramReads),
        static_cast<unsigned long long>(figures.Reads), static_cast<unsigned long long>(figures.FailedReads),
        figures.Items.size(), static_cast<unsigned long long>(figures.Loss.Bytes), figures.Loss.Lines,
        figures.Loss.EndOfDataLines, HistogramText(figures.Histogram, bad.size()).c_str(), log.c_str());
    std::fflush(stdout);
    return true;
}

// One search of a healthy disk (a volume, or with physical a whole disk) as the search wizard runs
// it: the items found.
size_t SearchHealthy(const std::string& device, uint64_t size, bool physical, SearchMethod method,
                     const fs::path& settingsFile)
{
    CRegistrySettings settings(settingsFile);
    settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    settings.SetDword(L"Options\\Preferences\\Search", L"Determine files types", 1, true);
    SearchSelection selection;
    if (physical) {
        PhysicalDiskEntry entry;
        entry.Kind = DiskSourceKind::PhysicalDiskImage;
        entry.Size = size;
        entry.ImagePath = ondrevo::Utf8ToWide(device);
        selection.SelectedPhysicalDisks.push_back(entry);
    } else {
        DiskSource source;
        source.Kind = DiskSourceKind::LogicalDiskImage;
        source.ImagePath = ondrevo::Utf8ToWide(device);
        source.Size = size;
        CLogicalDisk disk;
        if (disk.Open(source) == 0)
            source.FileSystem = disk.GetFileSystem();
        disk.Close();
        selection.SelectedLogicalDisks.push_back(source);
    }
    selection.CurrentSearchMethod = method;
    ResultSetList resultSets;
    ScannedSourceList sources;
    CSearchEngine engine(selection, resultSets, sources, settings);
    engine.Run([](SearchProgress*) {},
               [&engine](ResultSet* set, FoundItem* item) {
                   if (set && item)
                       StoreFoundItem(engine, *set, *item);
               });
    const auto set = resultSets.Newest();
    return set ? set->Count() : 0;
}

// Microseconds of each of reads of 4 KiB at places through source (a salvaging read) or, with source
// null, through fd (a plain read).
double TimeSmallReads(const CSalvagedSource* source, int fd, const std::vector<uint64_t>& places)
{
    std::vector<uint8_t> buffer(4096);
    const auto started = std::chrono::steady_clock::now();
    for (const uint64_t place : places) {
        if (source != nullptr)
            ReadRangeSalvaging(*source, place, buffer.data(), buffer.size(), 0);
        else
            ondrevo::platform::ReadAtOnce(fd, place, buffer.data(), buffer.size());
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count() /
           static_cast<double>(std::max<size_t>(places.size(), 1));
}

// The searches and small reads of a healthy disk through a loop device over its image.
int RunHealthy(const Options& options)
{
    ondrevo::test::CLoopDevice loop(options.Image, options.SectorSize);
    if (loop.Device().empty()) {
        std::fprintf(stderr, "failing_disk_bench: no loop device over %s: %s\n", options.Image.c_str(),
                     loop.WhyNot().c_str());
        return 1;
    }
    const uint64_t size = fs::file_size(options.Image);
    const fs::path settingsFile = options.Work / ("healthy-settings-" + std::to_string(::getpid()) + ".xml");
    std::vector<std::pair<const char*, SearchMethod>> searches = {{"complete", SearchMethod::Complete}};
    if (options.Runs == 0)
        searches.clear();
    else if (!options.Physical)
        searches.insert(searches.begin(), {"fast", SearchMethod::Fast});
    for (const auto& [name, method] : searches) {
        double best = 0;
        uint64_t reads = 0;
        size_t items = 0;
        for (int run = 0; run < options.Runs; ++run) {
            ForgetUnreadableSectors();
            const uint64_t readsBefore = ondrevo::platform::CountSourceReads().Begun;
            const int64_t started = ondrevo::platform::MonotonicMilliseconds();
            items = SearchHealthy(loop.Device(), size, options.Physical, method, settingsFile);
            const double seconds =
                static_cast<double>(ondrevo::platform::MonotonicMilliseconds() - started) / 1000.0;
            if (run == 0 || seconds < best) {
                best = seconds;
                reads = ondrevo::platform::CountSourceReads().Begun - readsBefore;
            }
        }
        fs::remove(settingsFile);
        std::printf("%s %s search of %s (%u-byte sectors): seconds=%.3f program_reads=%llu items=%zu\n",
                    options.Physical ? "whole-disk" : "volume", name, options.Image.filename().c_str(),
                    options.SectorSize, best, static_cast<unsigned long long>(reads), items);
        std::fflush(stdout);
    }

    std::mt19937_64 random(options.Seed);
    std::vector<uint64_t> places(options.Reads != 0 ? options.Reads : 2000);
    for (uint64_t& place : places)
        place = random() % (size / 512 - 8) * 512;
    ForgetUnreadableSectors();
    const ondrevo::platform::CUniqueFd fd = ondrevo::platform::OpenSourceReadOnly(loop.Device());
    const CSalvagedSource source(fd.Get());
    const double deviceFirst = TimeSmallReads(&source, -1, places);
    const double deviceAgain = TimeSmallReads(&source, -1, places);
    // As many reads at other places: what a read not asked before costs once the pages a source may
    // keep are all taken.
    std::vector<uint64_t> others(places.size());
    for (uint64_t& place : others)
        place = random() % (size / 512 - 8) * 512;
    const double deviceOthers = TimeSmallReads(&source, -1, others);
    const ondrevo::platform::CUniqueFd file = ondrevo::platform::OpenSourceReadOnly(options.Image);
    const double fileFirst = TimeSmallReads(nullptr, file.Get(), places);
    const double fileAgain = TimeSmallReads(nullptr, file.Get(), places);
    std::printf(
        "small reads: %zu of 4 KiB at random places of %s: through the device %.1f us each, asked "
        "again %.1f us, at as many other places %.1f us; through the image file's page cache %.1f us, "
        "asked again (page-cache hits) %.1f us\n",
        places.size(), options.Image.filename().c_str(), deviceFirst, deviceAgain, deviceOthers, fileFirst,
        fileAgain);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: failing_disk_bench [--bad N] [--seed S] [--runs R] [--work DIR] "
                             "[--failure-delay-ms D] [--loop [--sector-size B]] [--reads K] IMAGE\n"
                             "       failing_disk_bench --healthy [--physical] [--sector-size B] [--runs R] "
                             "[--reads K] [--work DIR] IMAGE\n");
        return 2;
    }
    std::error_code error;
    const uint64_t sectors = fs::file_size(options.Image, error) / SectorBytes;
    if (error || sectors <= ReservedSectors) {
        std::fprintf(stderr, "failing_disk_bench: no image %s\n", options.Image.c_str());
        return 1;
    }
    if (options.Work.empty()) {
        options.Work = MakePrivateBenchFolder("failing-disk-bench");
        if (options.Work.empty()) {
            std::fprintf(stderr, "failing_disk_bench: no private work folder could be made\n");
            return 1;
        }
        std::printf("work folder: %s\n", options.Work.c_str());
    }
    fs::create_directories(options.Work);
    theLanguageManager.LoadDefaultLanguage();
    if (options.Healthy)
        return RunHealthy(options);
    options.Runs = std::max(options.Runs, 1);
    const std::vector<uint64_t> bad = ChooseBadSectors(sectors, options.Bad, options.Seed);
    // Under the image's own name, which the paths of the items found begin with.
    const fs::path twin = options.Work / "failing-disk-zeroed" / options.Image.filename();
    fs::create_directories(twin.parent_path());
    ondrevo::test::MakeZeroedTwin(options.Image, bad, twin);

    if (options.Loop && options.Reads != 0 && !bad.empty() && !TimeReads(options, bad))
        return 1;
    RunFigures zeroed, failing, slow;
    const std::string slowName = "failing-delay-" + std::to_string(options.FailureDelayMs) + "ms";
    bool ran =
        Run(options, "zeroed", twin, {}, zeroed) && Run(options, "failing", options.Image, bad, failing);
    if (ran && options.FailureDelayMs != 0)
        ran = Run(options, slowName.c_str(), options.Image, bad, slow, options.FailureDelayMs);
    fs::remove(twin);
    if (!ran)
        return 1;
    const auto compare = [&](const char* name, const RunFigures& figures) {
        size_t missing = 0;
        for (const std::string& item : zeroed.Items)
            missing += figures.Items.count(item) == 0;
        std::printf("%s: bad_sectors=%zu goal_lost_bytes=%llu lost_bytes=%llu (%.2fx) time=%.2fx zeroed "
                    "(goal 3x) fuse_reads=%.2fx zeroed failed_reads_per_bad_sector=%.2f (goal 2) "
                    "requests_per_bad_sector_max=%zu mean=%.2f (goal at most 2 each) "
                    "items_missing=%zu items_extra=%zu\n",
                    name, bad.size(), static_cast<unsigned long long>(bad.size() * SectorBytes),
                    static_cast<unsigned long long>(figures.Loss.Bytes),
                    static_cast<double>(figures.Loss.Bytes) / static_cast<double>(bad.size() * SectorBytes),
                    figures.Seconds / std::max(zeroed.Seconds, 0.001),
                    static_cast<double>(figures.Reads) /
                        static_cast<double>(std::max<uint64_t>(zeroed.Reads, 1)),
                    static_cast<double>(figures.FailedReads) / static_cast<double>(bad.size()),
                    figures.MostRequestsOfASector, figures.MeanRequestsPerSector, missing,
                    figures.Items.size() + missing - zeroed.Items.size());
    };
    compare("failing", failing);
    if (options.FailureDelayMs != 0)
        compare(slowName.c_str(), slow);
    return 0;
}
