#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PrivateEngineTest.h"
#include "engine/SearchEngine.h"
#include "engine/SearchSelectionFolders.h"
#include "foundation/LogFile.h"
#include "support/FailingSectors.h"
#include "support/Files.h"
#include "support/FuseFailingImage.h"
#include "support/ManifestPath.h"

// Searches of an image whose chosen sectors fail, as on a dying disk, beside its "zeroed twin"
// (the same image with those sectors zeroed).
namespace failing_disk {

namespace fs = std::filesystem;

constexpr uint64_t kSector = 512;

// A read of a failing disk is served in pieces this large: one that meets a bad sector returns the
// pieces before it, then fails.
constexpr uint64_t kKernelPiece = 64 * 1024;

inline std::vector<std::pair<uint64_t, uint64_t>> ByteRanges(const std::set<uint64_t>& sectors)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const uint64_t sector : sectors)
        ranges.emplace_back(sector * kSector, (sector + 1) * kSector);
    return ranges;
}

inline void ZeroSectors(const fs::path& image, const std::set<uint64_t>& sectors)
{
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    const std::vector<char> zeros(kSector, 0);
    for (const uint64_t sector : sectors) {
        file.seekp(static_cast<std::streamoff>(sector * kSector));
        file.write(zeros.data(), kSector);
    }
}

// How the bad sectors fail: through the platform layer's read filter, as a kernel serves reads in
// pieces; or on a real read path, a FUSE file system that serves the image as a failing disk.
enum class Through { ReadFilter, Fuse };

class FailingDiskSearchTest : public PrivateEngineTest, public ::testing::WithParamInterface<Through>
{
protected:
    FailingDiskSearchTest() : PrivateEngineTest("failingdisk")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
    }
    ~FailingDiskSearchTest() override { theLog.Close(); }

    // Runs search on image with the sectors failing as the test's parameter has them, the path it
    // gets being where the failing image is read; false (with the reason in skip) when there is no
    // FUSE here.
    bool WithBadSectors(const fs::path& image, const std::set<uint64_t>& sectors,
                        const std::function<void(const fs::path&)>& search, std::string& skip)
    {
        if (GetParam() == Through::ReadFilter) {
            ondrevo::test::CFailingSectors failing(image, ByteRanges(sectors), kKernelPiece);
            search(image);
            EXPECT_GT(ondrevo::test::CFailingSectors::FailedReadCount(), 0u);
            return true;
        }
        ondrevo::test::CFuseFailingImage failing(image, {sectors.begin(), sectors.end()});
        if (!failing.IsMounted()) {
            skip = "no FUSE mount here: " + failing.WhyNot();
            return false;
        }
        search(failing.Path());
        EXPECT_GT(failing.FailedReadCount(), 0u) << failing.ErrorOutput();
        return true;
    }

    struct Outcome
    {
        // "path below the source|size" of every item found.
        std::multiset<std::string> Items;
        // Every file found, by its path below the source.
        std::map<std::string, FoundItem> Found;
        std::string Log;
        // The sources the run noted as unreadable.
        std::vector<UnreadableSource> Unreadable;
        // The sources in which it met sectors that could not be read.
        std::vector<DiskSource> WithUnreadableSectors;
    };

    // A Complete Search of the image alone, as a volume or as a whole disk, with its own engine and
    // log.
    // size: the source's (0: the image file's).
    Outcome Search(const fs::path& image, bool wholeDisk, FileSystemKind kind, const std::string& logName,
                   SearchMethod method = SearchMethod::Complete, uint64_t size = 0)
    {
        if (size == 0)
            size = fs::file_size(image);
        SearchSelection selection;
        ResultSetList sets;
        ScannedSourceList sources;
        selection.CurrentSearchMethod = method;
        if (method == SearchMethod::RecycleBin) {
            // The bins of the volume as drive C:.
            ::setenv("ONDREVO_DRIVE_MAP", ("C=" + image.string()).c_str(), 1);
            SelectRecycleBinFolders(selection, {{'C', L"", 3, kind, size, true}});
        } else if (wholeDisk) {
            PhysicalDiskEntry entry;
            entry.Kind = DiskSourceKind::PhysicalDiskImage;
            entry.Size = size;
            entry.ImagePath = image.wstring();
            selection.SelectedPhysicalDisks.push_back(entry);
        } else {
            DiskSource source;
            source.Kind = DiskSourceKind::LogicalDiskImage;
            source.ImagePath = image.wstring();
            source.Size = size;
            source.FileSystem = kind;
            selection.SelectedLogicalDisks.push_back(source);
        }
        const fs::path logPath = m_dir / logName;
        EXPECT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"),
                  0);
        Outcome outcome;
        {
            CSearchEngine engine(selection, sets, sources, m_settings);
            engine.Run([](SearchProgress*) {},
                       [&](ResultSet*, FoundItem* item) {
                           if (item == nullptr || item->IsFolder)
                               return;
                           outcome.Items.insert(ondrevo::test::ManifestPathOf(*item) + "|" +
                                                std::to_string(item->Size));
                           outcome.Found[ondrevo::test::ManifestPathOf(*item)] = *item;
                       });
        }
        theLog.Close();
        ::unsetenv("ONDREVO_DRIVE_MAP");
        outcome.Log = ondrevo::test::FileBytes(logPath);
        if (sets.Count() == 1) {
            outcome.Unreadable = sets.Newest()->UnreadableSources();
            outcome.WithUnreadableSectors = sets.Newest()->SourcesWithUnreadableSectors();
        }
        return outcome;
    }
};

} // namespace failing_disk
