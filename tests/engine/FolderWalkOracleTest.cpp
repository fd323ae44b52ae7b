// Volumes whose folders other systems and tools wrote in ways the walks once got wrong (an entry that
// is no entry, names stored with 0x05, lower-case flags, a deleted folder's cluster reused by a live
// folder, foreign attribute-list records, a parent record reused by another folder): the Fast and
// Complete Searches list the deleted files and folders that The Sleuth Kit's fls lists, under the
// same folders and with the same names, and read each file as icat -r does.
#include <gtest/gtest.h>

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

    void ExpectWhatFlsLists(const std::vector<FoundItem>& items, const std::string& image)
    {
        const Listing fls = FlsDeleted(image);
        std::map<std::string, const FoundItem*> files;
        for (const FoundItem& item : items) {
            std::wstring full = item.FolderPath + item.Name;
            full = full.substr(full.find(L":\\") + 2);
            if (full.starts_with(L"[Lost Files]"))
                continue; // found by content only; fls has no name for them
            const std::string path = Comparable(full);
            EXPECT_TRUE(item.Deleted) << path;
            if (item.ItemKind == FoundItemKind::File)
                files[path] = &item;
            else if (item.ItemKind == FoundItemKind::Folder)
                EXPECT_TRUE(fls.folders.count(path)) << "a deleted folder fls does not list: " << path;
        }
        std::set<std::string> ours, theirs;
        for (const auto& [path, item] : files)
            ours.insert(path);
        for (const auto& [path, address] : fls.files)
            theirs.insert(path);
        EXPECT_EQ(ours, theirs);

        for (const auto& [path, address] : fls.files) {
            const auto found = files.find(path);
            if (found == files.end())
                continue;
            SCOPED_TRACE(path);
            const std::string expected = ondrevo::test::RunTool({"icat", "-r", image, address}).value_or("");
            const std::string bytes = Read(*found->second);
            EXPECT_EQ(bytes.size(), expected.size());
            EXPECT_EQ(ondrevo::test::Md5Hex(bytes.data(), bytes.size()),
                      ondrevo::test::Md5Hex(expected.data(), expected.size()));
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
    {
        SCOPED_TRACE("Fast Search");
        ExpectWhatFlsLists(Search(SearchMethod::Fast), image.string());
    }
    {
        SCOPED_TRACE("Complete Search");
        ExpectWhatFlsLists(Search(SearchMethod::Complete), image.string());
    }
}

INSTANTIATE_TEST_SUITE_P(Images, FolderWalkOracleTest,
                         ::testing::Values(Case{"fat16-odd-entry", FileSystemKind::FAT16},
                                           Case{"fat16-names", FileSystemKind::FAT16},
                                           Case{"fat16-reused-folder", FileSystemKind::FAT16},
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
