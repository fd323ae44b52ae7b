// Runs one search over disk images exactly as the search wizard does (the same engine, callbacks
// and result set), with settings from a private settings file, and reports what it found and what
// it cost:
//   scan_bench [--method fast|complete|recyclebin|tif] [--physical] [--no-types] [--list]
//              [--undelete DIR] [--cache FOLDER] [--parse-threads N] [--stop-at PERCENT] IMAGE...
// --parse-threads sets how many threads parse MFT records beside an NTFS scan (0: the scan's own
// thread only), so a run on one core can be set beside one on several.
// --stop-at stops a Complete Search of a whole disk (--physical) as its raw pass reaches that share
// of the disk, as Close does; the search then analyses what it read. A Complete Search reports the
// seconds of its raw pass, of its analysis (from its first analysis stage to the results) and, when
// stopped, from the stop to the results, and the files its page counted, on the standard error (the
// lists stay alike run to run).
// The Recycle Bin and Temporary Internet Files searches scan folders, so their images become drives
// C:, D:, ... and the folders are chosen as the search wizard chooses them: the bins of every drive,
// or the cache folder ("C:\...", --cache) that the shell's folders key names.
// --list gives one line per item: deleted, kind, rating, size, path, type by content, chosen type
// and extension.
// The last line is always "items=N files=F folders=G seconds=S mib_read=M peak_rss_mib=R".

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "disk/LogicalDisk.h"
#include "disk/LogicalDriveList.h"
#include "engine/FoundItemIntake.h"
#include "engine/SearchEngine.h"
#include "engine/SearchSelectionFolders.h"
#include "engine/UndeleteWriter.h"
#include "formats/FileType.h"
#include "foundation/LanguageManager.h"
#include "foundation/RegistrySettings.h"
#include "platform/Clock.h"
#include "platform/KeyStore.h"
#include "platform/TextEncoding.h"

namespace fs = std::filesystem;

namespace {

struct Options
{
    SearchMethod Method = SearchMethod::Fast;
    bool Physical = false;
    bool DetermineTypes = true;
    bool List = false;
    std::string UndeleteFolder;
    std::string CacheFolder;
    std::vector<std::string> Images;
    int32_t ParseThreads = -1; // as many as the machine's cores serve
    int StopAtPercent = -1;    // none
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: scan_bench [--method fast|complete|recyclebin|tif] [--physical] [--no-types] "
                 "[--list] [--undelete DIR] [--cache FOLDER] [--parse-threads N] [--stop-at PERCENT] "
                 "IMAGE...\n");
    return 2;
}

bool ParseMethod(const char* text, SearchMethod& method)
{
    const std::pair<const char*, SearchMethod> names[] = {{"fast", SearchMethod::Fast},
                                                          {"complete", SearchMethod::Complete},
                                                          {"recyclebin", SearchMethod::RecycleBin},
                                                          {"tif", SearchMethod::TemporaryInternetFiles}};
    for (const auto& [name, value] : names)
        if (std::strcmp(text, name) == 0) {
            method = value;
            return true;
        }
    return false;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--method" && i + 1 < argc) {
            if (!ParseMethod(argv[++i], options.Method))
                return false;
        } else if (arg == "--physical")
            options.Physical = true;
        else if (arg == "--no-types")
            options.DetermineTypes = false;
        else if (arg == "--list")
            options.List = true;
        else if (arg == "--undelete" && i + 1 < argc)
            options.UndeleteFolder = argv[++i];
        else if (arg == "--cache" && i + 1 < argc)
            options.CacheFolder = argv[++i];
        else if (arg == "--parse-threads" && i + 1 < argc)
            options.ParseThreads = std::atoi(argv[++i]);
        else if (arg == "--stop-at" && i + 1 < argc)
            options.StopAtPercent = std::atoi(argv[++i]);
        else if (!arg.empty() && arg[0] == '-')
            return false;
        else
            options.Images.push_back(arg);
    }
    return !options.Images.empty();
}

// Adds an image to the selection the way the disk selection page does.
bool SelectImage(const std::string& image, bool physical, SearchSelection& selection)
{
    std::error_code ec;
    const uint64_t size = fs::file_size(image, ec);
    if (ec) {
        std::fprintf(stderr, "scan_bench: cannot read %s: %s\n", image.c_str(), ec.message().c_str());
        return false;
    }
    const std::wstring path = ondrevo::Utf8ToWide(fs::absolute(image).string());
    if (physical) {
        PhysicalDiskEntry entry;
        entry.Kind = DiskSourceKind::PhysicalDiskImage;
        entry.Size = size;
        entry.ImagePath = path;
        selection.SelectedPhysicalDisks.push_back(entry);
        return true;
    }
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = path;
    source.Size = size;
    CLogicalDisk disk;
    if (disk.Open(source) == 0)
        source.FileSystem = disk.GetFileSystem();
    // The drive list offers a FAT12 volume on a fixed drive as FAT16 (Windows names both "FAT"),
    // which a Complete Search takes for its raw pass.
    if (source.FileSystem == FileSystemKind::FAT12)
        source.FileSystem = FileSystemKind::FAT16;
    selection.SelectedLogicalDisks.push_back(source);
    return true;
}

// Gives the images drive letters from C: and chooses the folders of a folder-only search in them.
bool SelectFolders(const Options& options, CRegistrySettings& settings, SearchSelection& selection)
{
    std::string map;
    char letter = 'C';
    for (const std::string& image : options.Images) {
        if (letter > 'Z' || !fs::is_regular_file(image)) {
            std::fprintf(stderr, "scan_bench: cannot map %s to a drive letter\n", image.c_str());
            return false;
        }
        map += std::string(map.empty() ? "" : ";") + letter++ + "=" + fs::absolute(image).string();
    }
    ::setenv("ONDREVO_DRIVE_MAP", map.c_str(), 1);
    if (options.Method == SearchMethod::RecycleBin) {
        std::vector<LogicalDriveInfo> drives;
        GetLogicalDiskList(drives);
        SelectRecycleBinFolders(selection, drives);
        return true;
    }
    if (!options.CacheFolder.empty()) {
        const wchar_t* const shellFolders =
            L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
        settings.KeyStore().CreateKey(shellFolders);
        settings.KeyStore().SetValue(
            shellFolders, L"Cache",
            ondrevo::platform::RegistryValue::Text(ondrevo::Utf8ToWide(options.CacheFolder)));
    }
    SelectTemporaryInternetFilesFolder(selection, settings.KeyStore());
    return true;
}

const char* KindText(FoundItemKind kind)
{
    switch (kind) {
    case FoundItemKind::File:
        return "file";
    case FoundItemKind::Folder:
        return "folder";
    case FoundItemKind::SyntheticFolder:
        return "synthetic";
    case FoundItemKind::LostFilesFolder:
        return "lost";
    }
    return "file";
}

// A type by its description; "-" for none.
std::string TypeText(const FileType* type)
{
    return type != nullptr ? ondrevo::WideToUtf8(type->Description) : std::string("-");
}

// Selects every found file and writes them below the folder, as the undelete wizard does.
void Undelete(ResultSet& set, ResultSetList& resultSets, ScannedSourceList& sources,
              CRegistrySettings& settings, const std::string& folder)
{
    uint32_t files = 0;
    uint64_t bytes = 0;
    for (size_t i = 0; i < set.Count(); ++i) {
        FoundItem& item = set.At(i);
        item.Selected = !item.IsFolder;
        if (item.Selected) {
            ++files;
            bytes += item.Size;
        }
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    settings.SetString(L"Options\\Last Settings", L"Result Folder",
                       ondrevo::Utf8ToWide(fs::absolute(folder).string()), true);
    CUndeleteWriter writer(resultSets, sources, settings);
    const int64_t started = ondrevo::platform::MonotonicMilliseconds();
    writer.Run(nullptr, files, bytes);
    const double seconds = static_cast<double>(ondrevo::platform::MonotonicMilliseconds() - started) / 1000.0;
    std::fprintf(stderr, "undeleted=%u failed=%u mib_written=%.1f seconds=%.3f\n",
                 writer.Progress.FilesDone.load(), writer.Progress.FilesFailed.load(),
                 static_cast<double>(writer.Progress.BytesDone.load()) / (1024.0 * 1024.0), seconds);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return Usage();

    // A private settings file, so a benchmark never touches the user's preferences; in memory where
    // the system offers it, so the store's synced writes do not count in a run's time.
    std::error_code shmError;
    const fs::path settingsBase = fs::is_directory("/dev/shm", shmError) && ::access("/dev/shm", W_OK) == 0
                                      ? fs::path("/dev/shm")
                                      : fs::temp_directory_path();
    const fs::path settingsFolder = settingsBase / ("scan_bench-" + std::to_string(::getpid()));
    fs::create_directories(settingsFolder);
    CRegistrySettings settings(settingsFolder / "settings.xml");
    settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    settings.SetDword(L"Options\\Preferences\\Search", L"Determine files types",
                      options.DetermineTypes ? 1 : 0, true);
    theLanguageManager.LoadDefaultLanguage();

    SearchSelection selection;
    selection.CurrentSearchMethod = options.Method;
    if (options.Method == SearchMethod::RecycleBin ||
        options.Method == SearchMethod::TemporaryInternetFiles) {
        if (!SelectFolders(options, settings, selection)) {
            fs::remove_all(settingsFolder);
            return 1;
        }
    } else {
        for (const std::string& image : options.Images)
            if (!SelectImage(image, options.Physical, selection))
                return 1;
    }

    ResultSetList resultSets;
    ScannedSourceList sources;
    CSearchEngine engine(selection, resultSets, sources, settings);
    engine.MftParseThreads = options.ParseThreads;
    if (!BuiltInSearchDrivers()[static_cast<size_t>(options.Method)]) {
        std::fprintf(stderr, "scan_bench: this search method is not available in this build\n");
        fs::remove_all(settingsFolder);
        return 1;
    }
    // The moments of a Complete Search: its first analysis stage and the stop (0: none).
    int64_t analysisBegan = 0;
    int64_t stoppedAt = 0;
    uint64_t diskBytes = 0;
    for (const PhysicalDiskEntry& entry : selection.SelectedPhysicalDisks)
        diskBytes += entry.Size;
    if (options.StopAtPercent >= 0)
        engine.RawPassBlockTaken = [&](uint64_t firstByte, uint64_t) {
            if (stoppedAt == 0 &&
                firstByte >= diskBytes / 100 * static_cast<uint64_t>(options.StopAtPercent)) {
                stoppedAt = ondrevo::platform::MonotonicMilliseconds();
                engine.Cancel();
            }
        };
    const int64_t started = ondrevo::platform::MonotonicMilliseconds();
    engine.Run(
        [&](SearchProgress* progress) {
            if (analysisBegan == 0 &&
                progress->StageCode == StageAnnouncedCode(SearchStage::AnalyzeFoundData1))
                analysisBegan = ondrevo::platform::MonotonicMilliseconds();
        },
        [&engine](ResultSet* set, FoundItem* item) {
            if (set && item)
                StoreFoundItem(engine, *set, *item);
        });
    const int64_t ended = ondrevo::platform::MonotonicMilliseconds();
    const double seconds = static_cast<double>(ended - started) / 1000.0;

    size_t files = 0, folders = 0;
    const auto set = resultSets.Newest();
    const size_t count = set ? set->Count() : 0;
    for (size_t i = 0; i < count; ++i) {
        const FoundItem& item = set->At(i);
        (item.IsFolder ? folders : files)++;
        if (options.List)
            std::printf("%d\t%s\t%s\t%llu\t%s\t%s\t%s\t%s\n", item.Deleted ? 1 : 0, KindText(item.ItemKind),
                        ondrevo::WideToUtf8(theLanguageManager.GetText(StatusKey(item.Status))).c_str(),
                        static_cast<unsigned long long>(item.Size),
                        ondrevo::WideToUtf8(item.FolderPath + item.Name).c_str(),
                        TypeText(item.TypeByContent).c_str(), TypeText(item.ChosenType).c_str(),
                        ondrevo::WideToUtf8(item.Extension).c_str());
    }
    if (!options.UndeleteFolder.empty() && set)
        Undelete(*set, resultSets, sources, settings, options.UndeleteFolder);
    if (options.Method == SearchMethod::Complete && analysisBegan != 0) {
        const auto since = [ended](int64_t moment) { return static_cast<double>(ended - moment) / 1000.0; };
        std::fprintf(stderr,
                     "raw_pass_seconds=%.3f analysis_seconds=%.3f stop_to_results_seconds=%.3f "
                     "files_counted=%u\n",
                     static_cast<double>(analysisBegan - started) / 1000.0, since(analysisBegan),
                     stoppedAt != 0 ? since(stoppedAt) : 0.0, engine.Progress.FilesFound.load());
    }
    std::printf("items=%zu files=%zu folders=%zu seconds=%.3f mib_read=%.1f peak_rss_mib=%.1f\n", count,
                files, folders, seconds, MiBRead(), PeakRssMiB());
    fs::remove_all(settingsFolder);
    return 0;
}
