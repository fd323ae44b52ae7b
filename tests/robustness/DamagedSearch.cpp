/*
 * Searches a damaged disk image with both search methods and recovers everything each finds,
 * gathering what the robustness test checks into a RecoveryOutcome. SourcesOf turns the image into
 * search sources, either one logical disk or the partitions a partition table lists.
 * SearchAndRecover runs under a watchdog, puts the result folder on a size-bounded tmpfs when one
 * can be mounted, writes settings into the variant's folder, then for the Fast and the Complete
 * Search searches, selects all found items, recovers them with a log, and measures the written
 * files and the log. Counts and findings add up over both methods; stray paths are collected once
 * at the end.
 */
#include "DamagedSearch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "../engine/ScopedTmpfs.h"
#include "disk/PhysicalDisk.h"
#include "engine/SearchEngine.h"
#include "engine/UndeleteWriter.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "support/Files.h"

namespace fs = std::filesystem;

namespace robustness {

namespace {

// No variant of a fixture image takes near this long, even under the sanitizers.
constexpr auto kTimeBound = std::chrono::minutes(10);
// At most this many partitions of one image become sources; further table entries are ignored.
constexpr size_t kMostPartitions = 16;

// Aborts with the description when the scope is not left within the bound.
class CWatchdog
{
public:
    // The thread waits up to kTimeBound for m_finished; the predicate also covers a notify sent
    // before the wait began. If time runs out, the whole process aborts with the description.
    explicit CWatchdog(std::string description)
        : m_description(std::move(description)), m_thread([this] {
              std::unique_lock lock(m_lock);
              if (!m_done.wait_for(lock, kTimeBound, [this] { return m_finished; })) {
                  std::fprintf(stderr, "damaged image did not finish in time: %s\n", m_description.c_str());
                  std::abort();
              }
          })
    {
    }
    // The flag is set under the lock, so the waiting thread sees it whether or not it has started
    // waiting; joining then ends the thread before the members go.
    ~CWatchdog()
    {
        {
            std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::string m_description;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last so the thread starts only after the description, mutex, condition variable and
    // flag it uses are built.
    std::thread m_thread;
};

// Room for what both recoveries may write of the image: deleted files are found twice (by the Fast and
// the Complete Search) and a Complete Search adds the files it finds by their content.
uint64_t ResultFolderBound(uint64_t imageBytes)
{
    // For a 32 MiB image: 8 × 32 MiB + 64 MiB = 320 MiB.
    return 8 * imageBytes + (64ull << 20);
}

// Measures each file below result against the image's size.
void MeasureWritten(const fs::path& result, uint64_t imageBytes, RecoveryOutcome& outcome)
{
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(result, error); !error && it != fs::end(it);
         it.increment(error)) {
        // is_regular_file follows links, so the is_symlink test keeps a link to a file from being
        // measured.
        if (!it->is_regular_file() || it->is_symlink())
            continue;
        const uint64_t size = it->file_size(error);
        outcome.LargestFile = std::max(outcome.LargestFile, size);
        if (size > imageBytes)
            outcome.Oversized.push_back(it->path().string() + " (" + std::to_string(size) + " bytes)");
    }
}

// The writer's lines that tell of a write the result folder refused for want of room.
void CollectRefusedWrites(const std::string& log, RecoveryOutcome& outcome)
{
    // Splits the log at newlines; a last line without one is checked too.
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find("(errno = 28)") != std::string::npos ||
            line.find("No space left") != std::string::npos || line.find("(errno = 27)") != std::string::npos)
            outcome.RefusedWrites.push_back(line);
        start = end + 1;
    }
}

void CollectStrays(const fs::path& folder, const fs::path& result, RecoveryOutcome& outcome)
{
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
         it.increment(error)) {
        const fs::path& path = it->path();
        // The trailing "/" keeps a sibling such as "result2" from counting as inside the result
        // folder.
        const bool insideResult = path.string().rfind(result.string() + "/", 0) == 0;
        // Any link anywhere below the folder is a stray; outside the result folder only regular
        // files directly in the folder pass.
        if (it->is_symlink())
            outcome.Strays.push_back("link " + path.string());
        else if (!insideResult && path != result && path.parent_path() != folder)
            outcome.Strays.push_back(path.string());
        else if (!insideResult && path != result && !fs::is_regular_file(path))
            outcome.Strays.push_back(path.string());
    }
}

} // namespace

std::vector<DiskSource> SourcesOf(const fs::path& image, bool partitioned, FileSystemKind fallback)
{
    std::vector<DiskSource> sources;
    // An unpartitioned image is one logical disk as large as the file, with the kind found in its
    // boot sector.
    if (!partitioned) {
        DiskSource source;
        source.Kind = DiskSourceKind::LogicalDiskImage;
        source.ImagePath = image.wstring();
        source.Size = fs::file_size(image);
        source.FileSystem = fallback;
        sources.push_back(source);
        return sources;
    }
    CPhysicalDisk disk;
    // An image that cannot be opened as a disk yields no sources at all.
    if (disk.Open(image.wstring(), true) != 0)
        return sources;
    for (DiskSource partition : disk.GetPartitions()) {
        if (sources.size() == kMostPartitions)
            break;
        disk.DetectFileSystem(partition);
        partition.Kind = DiskSourceKind::PartitionInPhysicalDiskImage;
        partition.ImagePath = image.wstring();
        sources.push_back(partition);
    }
    return sources;
}

RecoveryOutcome SearchAndRecover(const std::vector<DiskSource>& sources, const fs::path& folder,
                                 const std::string& description)
{
    CWatchdog watchdog(description);
    RecoveryOutcome outcome;
    const fs::path result = folder / "result";
    fs::create_directories(result);
    uint64_t imageBytes = 0;
    for (const DiskSource& source : sources)
        if (!source.ImagePath.empty())
            imageBytes = std::max<uint64_t>(imageBytes, fs::file_size(fs::path(source.ImagePath)));
    const CScopedTmpfs bounded(result, std::to_string(ResultFolderBound(imageBytes)));
    // Without a mount, the run goes on in an ordinary folder and the test records that.
    outcome.OnTmpfs = bounded.IsMounted();
    const fs::path log = folder / "undelete.log";

    CRegistrySettings settings(folder / "settings.xml");
    settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    // Both skip settings are set to 0, and the result folder is given with a trailing slash.
    settings.SetDword(L"Options\\Preferences\\Search", L"Skip overwritten files", 0, true);
    settings.SetDword(L"Options\\Preferences\\Search", L"Skip files with overwritten first cluster", 0, true);
    settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);

    // Each search method over the same sources, each followed by a recovery of all it found.
    for (const SearchMethod method : {SearchMethod::Fast, SearchMethod::Complete}) {
        SearchSelection selection;
        selection.CurrentSearchMethod = method;
        selection.SelectedLogicalDisks = sources;
        ResultSetList sets;
        ScannedSourceList scanned;
        {
            // The engine is destroyed at the end of this block, before its sets are read.
            CSearchEngine engine(selection, sets, scanned, settings);
            // The interface keeps what the engine reports; here the set itself does.
            engine.Run([](SearchProgress*) {},
                       [](ResultSet* set, FoundItem* item) {
                           if (set && item)
                               set->Append(*item);
                       });
        }
        uint32_t files = 0;
        uint64_t bytes = 0;
        for (const auto& set : sets.All())
            for (size_t i = 0; i < set->Count(); ++i) {
                FoundItem& item = set->At(i);
                item.Selected = true;
                ++outcome.ItemsFound;
                ++files;
                bytes += item.Size;
            }
        // Overwrite leaves only this method's lines in the log, which are scanned right after its
        // recovery.
        theLog.Open(log.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"", L"", L"", L"");
        CUndeleteWriter writer(sets, scanned, settings);
        writer.Run(nullptr, files, bytes);
        theLog.Close();
        outcome.FilesDone += writer.Progress.FilesDone.load();
        outcome.FilesFailed += writer.Progress.FilesFailed.load();
        // Measures everything in the result folder so far, including what earlier methods wrote.
        MeasureWritten(result, imageBytes, outcome);
        CollectRefusedWrites(ondrevo::test::FileBytes(log), outcome);
    }
    CollectStrays(folder, result, outcome);
    return outcome;
}

} // namespace robustness
