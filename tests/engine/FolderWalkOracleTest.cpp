// Volumes whose folders other systems and tools wrote in ways the walks once got wrong (an entry that
// is no entry, names stored with 0x05, lower-case flags, a deleted folder's cluster reused by a live
// folder, a folder at the cluster numbered like the FAT16 root's sector, foreign attribute-list
// records, a parent record reused by another folder): the Fast and
// Complete Searches list the deleted files and folders that The Sleuth Kit's fls lists, under the
// same folders and with the same names, and read each file as icat -r does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "filesystems/DataReader.h"
#include "platform/TextEncoding.h"
#include "support/ExternalTool.h"
#include "support/FixtureImages.h"
#include "support/Md5.h"

using ondrevo::test::ManifestEntry;

namespace {

const char* const kOrphans = "<no folder>/";

// fls writes a short-name character above 0x7F as '^' and puts files whose folder is gone below
// $OrphanFiles; the searches put those below a made-up "$$$Folder<record>" folder.
std::string Comparable(const std::wstring& path)
{
    std::wstring shown;
    for (const wchar_t c : path)
        shown += c > 0x7F ? L'^' : c == L'\\' ? L'/' : c;
    std::string text = ondrevo::WideToUtf8(shown);
    if (text.starts_with("$$$Folder")) {
        const size_t slash = text.find('/');
        text = slash == std::string::npos ? std::string() : kOrphans + text.substr(slash + 1);
    }
    return text;
}

struct Listing
{
    std::map<std::string, std::string> files; // path -> fls address
    std::set<std::string> folders;
};

// fls -r -p -d: "r/r * 7:\tname", "-/r * 65-128-2:\t$OrphanFiles/name", "d/d * 517:\tA/_LD". The
// records NTFS reserves (OrphanFile-16 ...) hold nothing of a user's.
Listing FlsDeleted(const std::string& image)
{
    Listing listing;
    std::istringstream lines(ondrevo::test::RunTool({"fls", "-r", "-p", "-d", image}).value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || line.size() < 3 || line.find("OrphanFile-") != std::string::npos)
            continue;
        std::istringstream head(line.substr(0, tab));
        std::string type, star, address;
        head >> type >> star >> address;
        std::string path = line.substr(tab + 1);
        if (path.starts_with("$OrphanFiles/"))
            path = kOrphans + path.substr(13);
        if (type[2] == 'd')
            listing.folders.insert(path);
        else if (type[2] == 'r')
            listing.files[path] = address.substr(0, address.find(':'));
    }
    return listing;
}

struct Case
{
    const char* image;
    FileSystemKind kind;
};

class FolderWalkOracleTest : public PrivateEngineTest, public ::testing::WithParamInterface<Case>
{
protected:
    FolderWalkOracleTest() : PrivateEngineTest("folderwalk")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(L"Skip temporary files", 0);
    }

    std::vector<FoundItem> Search(SearchMethod method)
    {
        m_selection.CurrentSearchMethod = method;
        std::vector<FoundItem> items;
        m_engine.Run([](SearchProgress*) {},
                     [&](ResultSet*, FoundItem* item) {
                         if (item)
                             items.push_back(*item);
                     });
        return items;
    }

    // A found file's bytes as the recovery reads them.
    std::string Read(const FoundItem& item)
    {
        CLogicalDisk disk;
        DiskSource source = m_selection.SelectedLogicalDisks.front();
        if (disk.Open(source) != 0)
            return {};
        std::vector<uint8_t> window(0x10000);
        CDataReader reader(disk, item, window.data(), static_cast<uint32_t>(window.size()));
        std::string bytes(item.Size, '\0');
        reader.Read(0, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        return bytes;
    }

    std::string Md5OfItem(const FoundItem& item)
    {
        const std::string bytes = Read(item);
        return ondrevo::test::Md5Hex(bytes.data(), bytes.size());
    }

    static std::string Icat(const std::string& image, const std::string& address)
    {
        const std::string bytes = ondrevo::test::RunTool({"icat", "-r", image, address}).value_or("");
        return ondrevo::test::Md5Hex(bytes.data(), bytes.size());
    }

    // Deleted files and folders by their path as fls shows it. FAT files of folders that nothing leads
    // to any more are what fls puts below $OrphanFiles: only a Complete Search finds them, below
    // "[Lost Files]", with the names of their rebuilt folders.
    void ExpectWhatFlsLists(const std::vector<FoundItem>& items, const std::string& image, bool fat,
                            bool complete)
    {
        Listing fls = FlsDeleted(image);
        std::map<std::string, std::string> fatOrphans;
        if (fat) {
            for (auto at = fls.files.begin(); at != fls.files.end();) {
                if (at->first.starts_with(kOrphans)) {
                    fatOrphans.insert(*at);
                    at = fls.files.erase(at);
                } else {
                    ++at;
                }
            }
        }
        std::map<std::string, const FoundItem*> files;
        std::vector<const FoundItem*> lost;
        for (const FoundItem& item : items) {
            std::wstring full = item.FolderPath + item.Name;
            full = full.substr(full.find(L":\\") + 2);
            const std::string path = Comparable(full);
            EXPECT_TRUE(item.Deleted) << path;
            if (full.starts_with(L"[Lost Files]")) {
                if (item.ItemKind == FoundItemKind::File)
                    lost.push_back(&item);
            } else if (item.ItemKind == FoundItemKind::File) {
                files[path] = &item;
            } else if (item.ItemKind == FoundItemKind::Folder) {
                EXPECT_TRUE(fls.folders.count(path)) << "a deleted folder fls does not list: " << path;
            }
        }
        std::set<std::string> ours, theirs;
        for (const auto& [path, item] : files)
            ours.insert(path);
        for (const auto& [path, address] : fls.files)
            theirs.insert(path);
        EXPECT_EQ(ours, theirs);
        for (const auto& [path, address] : fls.files) {
            if (const auto found = files.find(path); found != files.end()) {
                EXPECT_EQ(Md5OfItem(*found->second), Icat(image, address)) << path;
            }
        }

        std::set<std::string> lostContents;
        for (const FoundItem* item : lost)
            lostContents.insert(Md5OfItem(*item));
        if (complete) {
            for (const auto& [path, address] : fatOrphans)
                EXPECT_TRUE(lostContents.count(Icat(image, address)))
                    << "not found below [Lost Files]: " << path;
        }
    }
};

TEST_P(FolderWalkOracleTest, FastAndCompleteSearchesListWhatFlsListsAndReadWhatIcatReads)
{
    for (const char* tool : {"fls", "icat"})
        if (!ondrevo::test::ToolAvailable(tool))
            GTEST_SKIP() << "The Sleuth Kit is not installed";
    const std::filesystem::path image = SelectVolumeImage(GetParam().image, GetParam().kind);
    ASSERT_FALSE(image.empty());
    const bool fat = GetParam().kind != FileSystemKind::NTFS;
    {
        SCOPED_TRACE("Fast Search");
        ExpectWhatFlsLists(Search(SearchMethod::Fast), image.string(), fat, false);
    }
    SCOPED_TRACE("Complete Search");
    const std::vector<FoundItem> items = Search(SearchMethod::Complete);
    ExpectWhatFlsLists(items, image.string(), fat, true);
    // The files of a folder nothing leads to, each under the name its rebuilt folder gives it
    // (deleted 8.3 names without their first letter), all of them, whatever entries lie between.
    for (const ManifestEntry& row : ondrevo::test::ReadManifest(GetParam().image)) {
        if (!row.HasTag("lost-folder"))
            continue;
        const std::string name = row.path.substr(row.path.rfind('/') + 1);
        const auto found = std::find_if(items.begin(), items.end(), [&](const FoundItem& item) {
            const std::string itemName = ondrevo::WideToUtf8(item.Name);
            return item.FolderPath.find(L"[Lost Files]") != std::wstring::npos &&
                   itemName.size() == name.size() &&
                   std::equal(name.begin() + 1, name.end(), itemName.begin() + 1, [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                   });
        });
        ASSERT_NE(found, items.end()) << row.path;
        EXPECT_EQ(Md5OfItem(*found), row.md5) << row.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, FolderWalkOracleTest,
                         ::testing::Values(Case{"fat16-odd-entry", FileSystemKind::FAT16},
                                           Case{"fat16-names", FileSystemKind::FAT16},
                                           Case{"fat16-reused-folder", FileSystemKind::FAT16},
                                           Case{"fat16-root-number", FileSystemKind::FAT16},
                                           Case{"ntfs-foreign-extension", FileSystemKind::NTFS},
                                           Case{"ntfs-reused-parent", FileSystemKind::NTFS}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.image;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
