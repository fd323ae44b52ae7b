// Recovering many deleted files of one name into one folder, against the same files with names of
// their own. FAT short names lose their first character when deleted, so "_ILE.TXT" is common on
// real disks: every file after the first needs a numbered name. A FAT16 volume is made with
// mkfs.fat; the items are deleted files on it (a folder of at most 65,534 entries), written by the
// undelete writer as a user's run does. Each case runs into a fresh result folder; the best of
// a few runs counts. Last line: key=value figures.
//
//   same_name_bench [FOLDER [FILES]]    (FOLDER: where the volume and the results go; FILES: 65534)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchMeasures.h"
#include "engine/UndeleteWriter.h"
#include "foundation/RegistrySettings.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 3;
constexpr uint64_t kFileBytes = 700;

// Seconds of the best of kRuns runs writing files items named by name(i).
template <typename NameOf>
double BestSeconds(const fs::path& folder, const fs::path& image, unsigned files, NameOf name)
{
    ResultSetList sets;
    ScannedSourceList sources;
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.wstring();
    source.Size = fs::file_size(image);
    const int32_t sourceIndex = sources.Append(source);
    auto set = std::make_shared<ResultSet>(0);
    for (unsigned i = 0; i < files; ++i) {
        FoundItem item;
        item.FolderPath = L"same.img:\\DOCS\\";
        item.Name = name(i);
        item.Deleted = true;
        item.Selected = true;
        item.FirstCluster = 2 + i % 1000;
        item.Size = kFileBytes;
        item.SourceIndex = sourceIndex;
        set->Append(item);
    }
    sets.Append(set);

    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        const fs::path result = folder / "result";
        fs::remove_all(result);
        fs::create_directories(result);
        CRegistrySettings settings;
        settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
        CUndeleteWriter writer(sets, sources, settings);
        const Clock::time_point start = Clock::now();
        writer.Run(nullptr, files, 0);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (writer.Progress.FilesDone.load() != files) {
            std::fprintf(stderr, "only %u of %u files were written\n", writer.Progress.FilesDone.load(),
                         files);
            std::exit(1);
        }
        best = std::min(best, seconds);
    }
    fs::remove_all(folder / "result");
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path folder =
        argc > 1 ? fs::path(argv[1])
                 : fs::temp_directory_path() / ("same_name_bench." + std::to_string(::getpid()));
    const unsigned files = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2])) : 65534;
    fs::create_directories(folder);
    const fs::path image = folder / "same.img";
    fs::remove(image);
    const std::string make = "mkfs.fat -C -F 16 -s 1 -n SAME '" + image.string() + "' 16384 >/dev/null";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "mkfs.fat could not make %s\n", image.c_str());
        return 1;
    }

    const double distinct = BestSeconds(folder, image, files, [](unsigned i) {
        wchar_t name[16];
        std::swprintf(name, 16, L"_%07u.TXT", i);
        return std::wstring(name);
    });
    const double same = BestSeconds(folder, image, files, [](unsigned) { return std::wstring(L"_ILE.TXT"); });
    fs::remove(image);
    if (argc <= 1)
        fs::remove_all(folder);

    std::printf("%u files of distinct names: %.2f s\n", files, distinct);
    std::printf("%u files of one name:       %.2f s (%.2fx)\n", files, same, same / distinct);
    std::printf("files=%u distinct_s=%.3f same_name_s=%.3f ratio=%.3f peak_rss_mib=%.1f\n", files, distinct,
                same, same / distinct, PeakRssMiB());
    return 0;
}
