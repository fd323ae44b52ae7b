// NTFS volumes whose records would take a search far more work than they hold (a long chain of
// deleted folders, attribute lists that share one long list, an $MFT that claims more than its runs
// hold) or lead it round in circles (folders that are each other's parents): every item is reported
// once, with a path that names each folder once, and the search reads about what the volume holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/ManifestPath.h"

namespace fs = std::filesystem;
using ondrevo::test::BytesReadByTheProcess;
using ondrevo::test::FileBytes;

namespace {

class NtfsShapesTest : public PrivateEngineTest
{
protected:
    NtfsShapesTest() : PrivateEngineTest("ntfsshapes")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        theLog.Open((m_dir / "run.log").wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d");
    }
    ~NtfsShapesTest() override
    {
        theLog.Close();
        if (HasFailure())
            std::cout << "--- log ---\n" << Log() << "---\n";
    }

    std::string Log() const { return FileBytes(m_dir / "run.log"); }

    // A Fast Search of the fixture: false when it is missing. m_items gets what was reported and
    // m_read the bytes the search read.
    bool Search(const std::string& image)
    {
        m_image = SelectVolumeImage(image, FileSystemKind::NTFS);
        if (m_image.empty())
            return false;
        m_selection.CurrentSearchMethod = SearchMethod::Fast;
        const uint64_t before = BytesReadByTheProcess();
        RunAndKeep([this](const FoundItem& item) { m_items.push_back(item); });
        m_read = BytesReadByTheProcess() - before;
        return true;
    }

    // The items by their path below the source ("\dir\name"), with how often each was reported.
    std::map<std::wstring, int> Paths() const
    {
        std::map<std::wstring, int> paths;
        for (const FoundItem& item : m_items)
            ++paths[ondrevo::test::PathBelowSource(item)];
        return paths;
    }

    // Each deleted file the image's manifest lists was reported once, at its path.
    void ExpectEveryDeletedFileOnce(const std::string& image) const
    {
        const auto paths = Paths();
        for (const auto& entry : ondrevo::test::ReadManifest(image)) {
            if (!entry.deleted)
                continue;
            std::wstring path = ondrevo::Utf8ToWide(entry.path);
            std::replace(path.begin(), path.end(), L'/', L'\\');
            const auto found = paths.find(path);
            ASSERT_NE(found, paths.end()) << entry.path;
            EXPECT_EQ(found->second, 1) << entry.path;
        }
    }

    fs::path m_image;
    std::vector<FoundItem> m_items;
    uint64_t m_read = 0;
};

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The parts of a path below its source, "\a\b\c" -> a, b, c.
std::vector<std::wstring> PartsOf(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    for (size_t start = 1; start <= path.size();) {
        const size_t end = std::min(path.find(L'\\', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// 400 deleted folders, each in the one before, the deepest holding a deleted file: each is reported
// once at its whole path, and the search reads each record about once, not each ancestor of each.
TEST_F(NtfsShapesTest, AChainOfDeletedFoldersIsWalkedOnceWithWholePaths)
{
    if (!Search("ntfs-folder-chain"))
        GTEST_SKIP() << "fixture image missing";
    const auto manifest = ondrevo::test::ReadManifest("ntfs-folder-chain");
    ASSERT_EQ(manifest.size(), 2u);
    const int levels = std::stoi(manifest[1].TagValue("folder-chain"));
    const auto paths = Paths();
    std::wstring path;
    for (int level = 0; level < levels; ++level) {
        wchar_t name[16];
        std::swprintf(name, std::size(name), L"\\d%05d", level);
        path += name;
        const auto found = paths.find(path);
        ASSERT_NE(found, paths.end()) << level;
        EXPECT_EQ(found->second, 1) << level;
    }
    const auto deepest = paths.find(path + L"\\deepest.txt");
    ASSERT_NE(deepest, paths.end());
    EXPECT_EQ(ondrevo::Utf8ToWide(manifest[1].path), [&] {
        std::wstring slashes = deepest->first;
        std::replace(slashes.begin(), slashes.end(), L'\\', L'/');
        return slashes;
    }());
    EXPECT_EQ(m_items.size(), static_cast<size_t>(levels) + 1);
    EXPECT_LT(m_read, 4 * fs::file_size(m_image));
}

// Four deleted files whose attribute lists all name one 1 MiB list of 32,768 entries that alternate
// between two other files' records: each file is found, and each record the list names is read once
// per parse of the list, not once per entry.
TEST_F(NtfsShapesTest, AnAttributeListReadsEachRecordItNamesOnce)
{
    if (!Search("ntfs-shared-list"))
        GTEST_SKIP() << "fixture image missing";
    ExpectEveryDeletedFileOnce("ntfs-shared-list");
    EXPECT_LT(m_read, 4 * fs::file_size(m_image));
}

// $MFT's data size set to 2^40 bytes (its runs hold a few hundred records), or its run list begun
// with a sparse run of 2^36 clusters: the scan reads no more records than the volume can hold, finds
// what the runs hold, and says once what it left out.
TEST_F(NtfsShapesTest, AnMftClaimingMoreThanItsRunsHoldIsScannedAsFarAsTheyHold)
{
    for (const char* image : {"ntfs-mft-size", "ntfs-mft-sparse"}) {
        SCOPED_TRACE(image);
        m_selection.SelectedLogicalDisks.clear();
        m_items.clear();
        const std::string logBefore = Log();
        if (!Search(image))
            GTEST_SKIP() << "fixture image missing";
        EXPECT_LE(m_engine.Progress.MftEntryCount.load(), fs::file_size(m_image) / 1024);
        EXPECT_EQ(Occurrences(Log().substr(logBefore.size()), "$MFT states"), 1u);
        if (std::string(image) != "ntfs-mft-size")
            continue;
        ExpectEveryDeletedFileOnce(image);
    }
}

// Deleted folders whose parents form cycles (A and B each the other's parent, S its own, X -> Y ->
// Z -> X), each holding a deleted file: every item is reported once, below a made-up folder, and no
// path names a folder twice.
TEST_F(NtfsShapesTest, FolderCyclesShowEachFolderOnceBelowAMadeUpFolder)
{
    if (!Search("ntfs-folder-cycles"))
        GTEST_SKIP() << "fixture image missing";
    std::map<std::wstring, int> byName;
    int madeUp = 0;
    for (const FoundItem& item : m_items) {
        const std::wstring path = ondrevo::test::PathBelowSource(item);
        SCOPED_TRACE(ondrevo::WideToUtf8(path));
        if (item.ItemKind == FoundItemKind::SyntheticFolder) {
            ++madeUp;
            EXPECT_EQ(PartsOf(path).size(), 1u);
            continue;
        }
        ++byName[item.Name];
        const std::vector<std::wstring> parts = PartsOf(path);
        ASSERT_GE(parts.size(), 2u);
        EXPECT_EQ(parts.front().rfind(L"$$$Folder", 0), 0u);
        EXPECT_EQ(std::set<std::wstring>(parts.begin(), parts.end()).size(), parts.size());
        if (!item.IsFolder) {
            // "in A.txt" lies in A.
            EXPECT_EQ(parts[parts.size() - 2], item.Name.substr(3, 1));
        }
    }
    for (const wchar_t* name : {L"A", L"B", L"S", L"X", L"Y", L"Z"}) {
        EXPECT_EQ(byName[name], 1) << ondrevo::WideToUtf8(name);
        EXPECT_EQ(byName[std::wstring(L"in ") + name + L".txt"], 1) << ondrevo::WideToUtf8(name);
    }
    EXPECT_EQ(byName.size(), 12u);
    // One made-up folder for each cycle.
    EXPECT_EQ(madeUp, 3);
}

} // namespace
