// A volume whose sector 0 is lost (zeroed, or failing on a real read path) is searched and recovered
// from as the sound volume is: FAT32 and NTFS from the copy of their boot sector, and a volume with
// no boot sector to use by the raw pass over its sectors.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "engine/SearchSelectionFolders.h"
#include "engine/UndeleteWriter.h"
#include "foundation/LogFile.h"
#include "support/ExternalTool.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/FuseFailingImage.h"
#include "support/ManifestPath.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSector = 512;

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

void ZeroSector(const fs::path& image, uint64_t sector)
{
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(sector * kSector));
    const std::string zeros(kSector, '\0');
    file.write(zeros.data(), kSector);
}

// What a search of a volume gives: its files (path below the source | size) and, once each was
// undeleted, the MD5 of each written file by its path below the source's folder.
struct Outcome
{
    std::multiset<std::string> Items;
    std::map<std::string, std::string> Recovered;
    std::string Log;
    std::vector<UnreadableSource> Unreadable;
};

class BootSectorCopyTest : public PrivateEngineTest
{
protected:
    BootSectorCopyTest() : PrivateEngineTest("bootcopy")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(L"Skip temporary files", 0);
    }
    ~BootSectorCopyTest() override { theLog.Close(); }

    // The fixture copied to a file of the same name in a folder of its own, so that the source's
    // name is the same in every run.
    fs::path Copy(const std::string& fixture, const std::string& folder)
    {
        const fs::path from = ondrevo::test::FixtureImage(fixture);
        if (from.empty())
            return {};
        const fs::path to = m_dir / folder / "volume.img";
        fs::create_directories(to.parent_path());
        fs::remove(to);
        fs::copy_file(from, to);
        return to;
    }

    // Searches the image as one volume (as drive C: for the Recycle Bin search) with its own engine
    // and log, then undeletes every file found.
    Outcome SearchAndRecover(const fs::path& image, FileSystemKind kind, SearchMethod method,
                             const std::string& name)
    {
        SearchSelection selection;
        selection.CurrentSearchMethod = method;
        if (method == SearchMethod::RecycleBin) {
            ::setenv("ONDREVO_DRIVE_MAP", ("C=" + image.string()).c_str(), 1);
            SelectRecycleBinFolders(selection, {{'C', L"", 3, kind, fs::file_size(image), true}});
        } else {
            DiskSource source = VolumeImageSource(image);
            source.Size = fs::file_size(image);
            source.FileSystem = kind;
            selection.SelectedLogicalDisks.push_back(source);
        }
        return SearchAndRecover(selection, name);
    }

    // The Complete Search of the image as a whole disk, every file found then undeleted.
    Outcome SearchAndRecoverWholeDisk(const fs::path& image, const std::string& name)
    {
        SearchSelection selection;
        selection.CurrentSearchMethod = SearchMethod::Complete;
        PhysicalDiskEntry entry;
        entry.Kind = DiskSourceKind::PhysicalDiskImage;
        entry.Size = fs::file_size(image);
        entry.ImagePath = image.wstring();
        selection.SelectedPhysicalDisks.push_back(entry);
        return SearchAndRecover(selection, name);
    }

    Outcome SearchAndRecover(SearchSelection selection, const std::string& name)
    {
        ResultSetList sets;
        ScannedSourceList sources;
        const fs::path logPath = m_dir / (name + ".log");
        EXPECT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"),
                  0);
        Outcome outcome;
        const fs::path result = m_dir / (name + "-result");
        fs::remove_all(result);
        fs::create_directories(result);
        {
            CSearchEngine engine(selection, sets, sources, m_settings);
            engine.Run([](SearchProgress*) {},
                       [&](ResultSet* set, FoundItem* item) {
                           if (set == nullptr || item == nullptr)
                               return;
                           FoundItem selected = *item;
                           selected.Selected = !item->IsFolder;
                           StoreFoundItem(engine, *set, selected);
                           if (!item->IsFolder)
                               outcome.Items.insert(ondrevo::test::ManifestPathOf(*item) + "|" +
                                                    std::to_string(item->Size));
                       });
            m_settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
            CUndeleteWriter writer(sets, sources, m_settings);
            writer.Run(nullptr, static_cast<uint32_t>(outcome.Items.size()), 0);
        }
        theLog.Close();
        ::unsetenv("ONDREVO_DRIVE_MAP");
        outcome.Log = ondrevo::test::FileBytes(logPath);
        if (sets.Count() == 1)
            outcome.Unreadable = sets.Newest()->UnreadableSources();
        // <result>/<short name>_UNDELETED/<source>/...
        for (const auto& entry : fs::recursive_directory_iterator(result)) {
            if (!entry.is_regular_file())
                continue;
            const fs::path below = fs::relative(entry.path(), result);
            fs::path key;
            int part = 0;
            for (const fs::path& component : below)
                if (part++ >= 2)
                    key /= component;
            outcome.Recovered[key.string()] = ondrevo::test::Md5OfFile(entry.path());
        }
        return outcome;
    }

    // The same search through a FUSE file that fails the sectors; false (the reason in skip) when
    // there is no FUSE here.
    bool SearchFailing(const fs::path& image, const std::vector<uint64_t>& bad, FileSystemKind kind,
                       SearchMethod method, Outcome& outcome, std::string& skip)
    {
        ondrevo::test::CFuseFailingImage failing(image, bad);
        if (!failing.IsMounted()) {
            skip = "no FUSE mount here: " + failing.WhyNot();
            return false;
        }
        outcome = SearchAndRecover(failing.Path(), kind, method, "failing");
        EXPECT_GT(failing.FailedReadCount(), 0u) << failing.ErrorOutput();
        return true;
    }
};

struct CopyCase
{
    const char* Fixture;
    FileSystemKind Kind;
    SearchMethod Method;
    // Where the copy the volume is read by lies, in the log line that says so.
    const char* CopyLine;
    // The FAT32 copy's field that names its place (0x32) set to 0, as some tools leave it.
    bool CopyFieldZeroed = false;
};

// FAT32 keeps its copy at sector 6 (mkfs.fat, as Windows), NTFS at the volume's last sector.
const CopyCase kCopyCases[] = {
    {"fat32", FileSystemKind::FAT32, SearchMethod::Fast, "copy of its boot sector at sector 6"},
    {"fat32", FileSystemKind::FAT32, SearchMethod::Complete, "copy of its boot sector at sector 6"},
    {"fat32", FileSystemKind::FAT32, SearchMethod::Fast, "copy of its boot sector at sector 6", true},
    {"bins-fat32", FileSystemKind::FAT32, SearchMethod::RecycleBin, "copy of its boot sector at sector 6"},
    {"ntfs", FileSystemKind::NTFS, SearchMethod::Fast, "copy of its boot sector at sector 49151"},
    {"ntfs", FileSystemKind::NTFS, SearchMethod::Complete, "copy of its boot sector at sector 49151"},
    {"bins-ntfs", FileSystemKind::NTFS, SearchMethod::RecycleBin, "copy of its boot sector at sector 24575"},
};

} // namespace

// Sector 0 zeroed, and sector 0 failing: every search lists what it lists on the sound volume, and
// every file comes back with the same bytes; the log says once per opening which copy was read.
TEST_F(BootSectorCopyTest, AVolumeWithoutSectorZeroIsReadByTheCopyOfItsBootSector)
{
    for (const CopyCase& c : kCopyCases) {
        SCOPED_TRACE(std::string(c.Fixture) + " " + std::to_string(static_cast<int>(c.Method)) +
                     (c.CopyFieldZeroed ? ", the copy naming no place" : ""));
        const fs::path sound = Copy(c.Fixture, "sound");
        const fs::path zeroed = Copy(c.Fixture, "zeroed");
        const fs::path bad = Copy(c.Fixture, "bad");
        if (sound.empty())
            GTEST_SKIP() << "fixture image missing";
        ZeroSector(zeroed, 0);
        if (c.CopyFieldZeroed) {
            for (const fs::path& image : {zeroed, bad}) {
                std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
                file.seekp(static_cast<std::streamoff>(6 * kSector + 0x32));
                file.write("\0\0", 2);
            }
        }
        const Outcome expected = SearchAndRecover(sound, c.Kind, c.Method, "sound");
        ASSERT_FALSE(expected.Items.empty()) << expected.Log;
        EXPECT_FALSE(expected.Recovered.empty()) << expected.Log;
        EXPECT_EQ(Occurrences(expected.Log, "copy of its boot sector"), 0u) << expected.Log;

        const Outcome fromZeroed = SearchAndRecover(zeroed, c.Kind, c.Method, "zeroed");
        EXPECT_EQ(fromZeroed.Items, expected.Items) << fromZeroed.Log;
        EXPECT_EQ(fromZeroed.Recovered, expected.Recovered) << fromZeroed.Log;
        EXPECT_NE(fromZeroed.Log.find("sector 0 holds no usable boot sector; the volume is read by the " +
                                      std::string(c.CopyLine)),
                  std::string::npos)
            << fromZeroed.Log;
        EXPECT_EQ(Occurrences(fromZeroed.Log, "copy of its boot sector"),
                  Occurrences(fromZeroed.Log, "Opening logical disk"))
            << fromZeroed.Log;

        Outcome failing;
        std::string skip;
        if (!SearchFailing(bad, {0}, c.Kind, c.Method, failing, skip))
            GTEST_SKIP() << skip;
        EXPECT_EQ(failing.Items, expected.Items) << failing.Log;
        EXPECT_EQ(failing.Recovered, expected.Recovered) << failing.Log;
        EXPECT_NE(failing.Log.find("could not read boot sector; the volume is read by the " +
                                   std::string(c.CopyLine)),
                  std::string::npos)
            << failing.Log;
        EXPECT_TRUE(failing.Unreadable.empty()) << failing.Log;
    }
}

// The Sleuth Kit reads a FAT32 volume whose sector 0 is zeroed by its copy too: the Fast Search
// lists every deleted file fls lists there.
TEST_F(BootSectorCopyTest, TheDeletedFilesOfAFat32VolumeReadByItsCopyAreThoseFlsLists)
{
    if (!ondrevo::test::ToolAvailable("fls"))
        GTEST_SKIP() << "fls (The Sleuth Kit) is not installed";
    const fs::path zeroed = Copy("fat32", "zeroed");
    if (zeroed.empty())
        GTEST_SKIP() << "fixture image missing";
    ZeroSector(zeroed, 0);
    std::set<std::string> listed;
    std::istringstream lines(ondrevo::test::RunTool({"fls", "-r", "-p", "-d", zeroed.string()}).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos && line.starts_with("r/r"))
            listed.insert(line.substr(tab + 1));
    }
    ASSERT_FALSE(listed.empty()) << "fls read nothing of the volume";
    const Outcome outcome = SearchAndRecover(zeroed, FileSystemKind::FAT32, SearchMethod::Fast, "zeroed");
    // fls names a deleted 8.3 name with '_' for its lost first character, as the search does.
    std::set<std::string> found;
    for (const std::string& item : outcome.Items)
        found.insert(item.substr(1, item.rfind('|') - 1));
    for (const std::string& path : listed)
        EXPECT_TRUE(found.count(path) == 1) << path << "\n" << outcome.Log;
}

// A FAT16 volume keeps no copy of its boot sector. With sector 0 lost, its Complete Search still
// reads every sector: files by their content into "[Lost Files]", as a search of the same sectors as a
// disk finds them, and the lost folders, placed where the folders found say their clusters lie,
// with the names and bytes the sound volume's search gives them. The log says why.
TEST_F(BootSectorCopyTest, AVolumeWithNoBootSectorToUseIsStillSearchedSectorBySector)
{
    const fs::path sound = Copy("complete-fat16", "sound");
    const fs::path zeroed = Copy("complete-fat16", "zeroed");
    const fs::path bad = Copy("complete-fat16", "bad");
    if (sound.empty())
        GTEST_SKIP() << "fixture image missing";
    ZeroSector(zeroed, 0);
    const Outcome expected = SearchAndRecover(sound, FileSystemKind::FAT16, SearchMethod::Complete, "sound");
    const Outcome fromZeroed =
        SearchAndRecover(zeroed, FileSystemKind::FAT16, SearchMethod::Complete, "zeroed");
    EXPECT_NE(fromZeroed.Log.find("No boot sector of image of logical disk \"" + zeroed.string() +
                                  "\" can be used (sector 0 holds no FAT or NTFS boot sector, and no copy of "
                                  "one was found): its sectors are searched for files and folders by their "
                                  "content"),
              std::string::npos)
        << fromZeroed.Log;

    // The files the sectors give when searched as a disk, by their bytes.
    std::multiset<std::string> byContent;
    for (const auto& [path, md5] : SearchAndRecoverWholeDisk(zeroed, "disk").Recovered)
        byContent.insert(md5);
    ASSERT_FALSE(byContent.empty());
    std::multiset<std::string> recovered;
    for (const auto& [path, md5] : fromZeroed.Recovered)
        recovered.insert(md5);
    for (const std::string& md5 : byContent)
        EXPECT_EQ(recovered.count(md5), 1u) << md5 << "\n" << fromZeroed.Log;

    // Every file of a lost folder of the sound search, under the same path with the same bytes.
    size_t inLostFolders = 0;
    for (const auto& [path, md5] : expected.Recovered) {
        if (!path.starts_with("[Lost Files]/") || path.find('/', 13) == std::string::npos)
            continue;
        ++inLostFolders;
        const auto found = fromZeroed.Recovered.find(path);
        ASSERT_NE(found, fromZeroed.Recovered.end()) << path << "\n" << fromZeroed.Log;
        EXPECT_EQ(found->second, md5) << path;
    }
    EXPECT_GT(inLostFolders, 0u);

    Outcome failing;
    std::string skip;
    if (!SearchFailing(bad, {0}, FileSystemKind::FAT16, SearchMethod::Complete, failing, skip))
        GTEST_SKIP() << skip;
    EXPECT_EQ(failing.Items, fromZeroed.Items) << failing.Log;
    EXPECT_EQ(failing.Recovered, fromZeroed.Recovered) << failing.Log;
    EXPECT_NE(
        failing.Log.find("(its boot sector could not be read: Input/output error): its sectors are searched"),
        std::string::npos)
        << failing.Log;
}
