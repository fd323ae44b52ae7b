// FAT volumes whose cluster chains come back on themselves (a damaged FAT): a folder's entries are
// listed once, and a live file is read as far as its chain holds, never with its clusters again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "engine/FoundItemData.h"
#include "engine/UndeleteWriter.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/Files.h"
#include "support/FixtureImages.h"

namespace fs = std::filesystem;
using ondrevo::test::FileBytes;
using ondrevo::test::Md5OfBytes;

namespace {

constexpr const char* kLoopLine = "comes back to cluster";

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class LoopingChainTest : public PrivateEngineTest
{
protected:
    LoopingChainTest() : PrivateEngineTest("loopingchain")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(L"Determine files types", 0);
        theLog.Open((m_dir / "run.log").wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d");
    }
    ~LoopingChainTest() override
    {
        theLog.Close();
        if (HasFailure())
            std::cout << "--- log ---\n" << Log() << "---\n";
        ::unsetenv("ONDREVO_DRIVE_MAP");
    }

    std::string Log() const { return FileBytes(m_dir / "run.log"); }

    // Runs a search; the items by full path with how often each was reported.
    std::map<std::wstring, int> Run(SearchMethod method)
    {
        m_selection.CurrentSearchMethod = method;
        m_items.clear();
        RunAndKeep([this](const FoundItem& item) { m_items.push_back(item); });
        std::map<std::wstring, int> paths;
        for (const FoundItem& item : m_items)
            ++paths[item.FolderPath + item.Name + (item.IsFolder ? L"\\" : L"")];
        return paths;
    }

    std::vector<FoundItem> m_items;
};

// The FAT32 root runs R -> S -> R; the FAT16 folder DIR runs A -> B -> C -> B. A deleted file lies in
// each of their clusters; each is reported once by the Fast and the Complete Search, and the loop is
// logged once per walk of the chain.
TEST_F(LoopingChainTest, AFolderWhoseChainLoopsListsEachEntryOnce)
{
    struct Case
    {
        const char* image;
        FileSystemKind kind;
        std::vector<std::wstring> deleted; // below the volume's root
    };
    const Case cases[] = {
        {"fat32-root-loop", FileSystemKind::FAT32, {L"_03.TXT", L"_10.TXT", L"_20.TXT"}},
        {"fat16-folder-loop", FileSystemKind::FAT16, {L"DIR\\_05.TXT", L"DIR\\_20.TXT", L"DIR\\_40.TXT"}},
    };
    for (const Case& c : cases) {
        for (const SearchMethod method : {SearchMethod::Fast, SearchMethod::Complete}) {
            SCOPED_TRACE(std::string(c.image) + (method == SearchMethod::Fast ? " fast" : " complete"));
            m_selection.SelectedLogicalDisks.clear();
            const fs::path image = SelectVolumeImage(c.image, c.kind);
            ASSERT_FALSE(image.empty());
            const std::string logBefore = Log();
            const auto paths = Run(method);
            const std::wstring root = ondrevo::Utf8ToWide(image.filename().string()) + L":\\";
            for (const std::wstring& name : c.deleted) {
                const auto found = paths.find(root + name);
                ASSERT_NE(found, paths.end()) << ondrevo::WideToUtf8(name);
                EXPECT_EQ(found->second, 1) << ondrevo::WideToUtf8(name);
            }
            for (const auto& [path, count] : paths)
                EXPECT_EQ(count, 1) << ondrevo::WideToUtf8(path);
            EXPECT_LT(m_items.size(), 20u);
            EXPECT_EQ(Occurrences(Log().substr(logBefore.size()), kLoopLine), 1u);
        }
    }
}

// A live 200,000-byte file in RECYCLED whose chain comes back to its first cluster after its second:
// the Recycle Bin search lists it under its name before deletion; its preview holds the two clusters
// and zeros, and the writer writes the two clusters and counts the file failed, with a log line that
// says why. The bin's other file is written whole.
TEST_F(LoopingChainTest, ALiveFileWhoseChainLoopsIsWrittenAsFarAsItHoldsAndCountedFailed)
{
    const fs::path image = ondrevo::test::FixtureImage("fat16-recycled-loop");
    ASSERT_FALSE(image.empty());
    const auto manifest = ondrevo::test::ReadManifest("fat16-recycled-loop");
    ::setenv("ONDREVO_DRIVE_MAP", ("C=" + image.string()).c_str(), 1);
    m_selection.SelectedFolders = {{L"C:\\RECYCLED", false}};
    const auto paths = Run(SearchMethod::RecycleBin);
    ASSERT_EQ(paths.count(L"C:\\DATA\\album.bin"), 1u);
    ASSERT_EQ(paths.count(L"C:\\DATA\\notes.txt"), 1u);

    const auto set = m_resultSets.Newest();
    ASSERT_NE(set, nullptr);
    FoundItem* albumItem = nullptr;
    for (size_t i = 0; i < set->Count(); ++i) {
        FoundItem& item = set->At(i);
        item.Selected = !item.IsFolder;
        if (item.Name == L"album.bin")
            albumItem = &item;
    }
    ASSERT_NE(albumItem, nullptr);
    EXPECT_FALSE(albumItem->Deleted);
    EXPECT_EQ(albumItem->Size, 200000u);
    DiskSource source;
    ASSERT_TRUE(m_sources.Get(albumItem->SourceIndex, source));
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(source), 0);
    // The chain holds the file's first cluster and the next one, which links back to the first.
    const auto first = static_cast<uint32_t>(albumItem->FirstCluster);
    const uint32_t second = disk.GetNextCluster(first);
    ASSERT_EQ(disk.GetNextCluster(second), first);
    const size_t held = 2 * 2048;
    std::vector<uint8_t> expected(held);
    ASSERT_EQ(disk.ReadClusters(first, 1, expected.data()), 0);
    ASSERT_EQ(disk.ReadClusters(second, 1, expected.data() + 2048), 0);

    // What a preview reads.
    {
        const std::atomic<int32_t> cancel{0};
        CFoundItemData data(disk, {albumItem->Size, albumItem->Deleted, albumItem->FirstCluster, 0}, cancel);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(data.ReadAll(bytes, UINT64_MAX, {}), ItemReadDone);
        ASSERT_EQ(bytes.size(), 200000u);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
        EXPECT_TRUE(std::all_of(bytes.begin() + held, bytes.end(), [](uint8_t b) { return b == 0; }));
    }

    const fs::path result = m_dir / "result";
    fs::create_directories(result);
    m_settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
    const std::string logBefore = Log();
    CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
    EXPECT_EQ(writer.Run(nullptr, 2, 0), UndeleteSomeFailed);
    EXPECT_EQ(writer.Progress.FilesFailed.load(), 1u);
    const std::string written = FileBytes(result / "OVQ_UNDELETED" / "C" / "DATA" / "album.bin");
    EXPECT_EQ(written.size(), held);
    EXPECT_TRUE(written == std::string(expected.begin(), expected.end()));
    const auto notes = std::find_if(manifest.begin(), manifest.end(),
                                    [](const auto& row) { return row.path == "/RECYCLED/DC2.TXT"; });
    ASSERT_NE(notes, manifest.end());
    EXPECT_EQ(Md5OfBytes(FileBytes(result / "OVQ_UNDELETED" / "C" / "DATA" / "notes.txt")), notes->md5);
    const std::string log = Log().substr(logBefore.size());
    EXPECT_EQ(Occurrences(log, kLoopLine), 1u);
    EXPECT_NE(log.find("Could not undelete \"C:\\DATA\\album.bin\": the cluster chain ends after 4096 of its "
                       "200000 bytes"),
              std::string::npos);
}

} // namespace
