// A Fast Search of each volume of every fixture image, then every found file written with the
// undelete writer, as a user would: the files come back as they were written where their clusters
// were not reused; NTFS files as The Sleuth Kit's icat reads the same record, deleted FAT files from
// consecutive clusters; the image is never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "PrivateEngineTest.h"
#include "ScopedTmpfs.h"
#include "engine/UndeleteWriter.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/ExternalTool.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using ondrevo::test::ManifestEntry;

using ondrevo::test::FileBytes;
using ondrevo::test::Md5OfBytes;

namespace {

// A path below a volume's root, "DIR/name" or "DIR/name:stream", compared without case and, on FAT,
// without the first character of each part (deleted short names lose it on disk; fls shows a short
// name's character above 0x7F as '^').
std::string Key(const std::string& path, bool fat)
{
    std::string key;
    bool partStart = true;
    bool skipping = false; // the rest of a replaced UTF-8 character
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (skipping && (byte & 0xC0) == 0x80)
            continue;
        skipping = partStart && fat && c != '/' && byte >= 0xC0;
        key += partStart && fat && c != '/' ? '?' : static_cast<char>(std::tolower(byte));
        partStart = c == '/' || c == ':';
    }
    return key;
}

// The deleted files fls lists in a volume, by Key: "r/r * 247-128-4:\tDIR/name:stream". Names whose
// record now belongs to another file (realloc) and files without a folder ($OrphanFiles) are left
// out: they are no longer what the name says.
std::map<std::string, std::string> DeletedAddresses(const std::string& image, const std::string& start,
                                                    bool fat)
{
    std::map<std::string, std::string> addresses;
    std::istringstream lines(
        ondrevo::test::RunTool({"fls", "-r", "-p", "-d", "-o", start, image}).value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || line.size() < 3 || line[2] != 'r')
            continue;
        std::istringstream head(line.substr(0, tab));
        std::string type, star, address;
        head >> type >> star >> address;
        const std::string path = line.substr(tab + 1);
        if (address.find("realloc") != std::string::npos || path.starts_with("$OrphanFiles"))
            continue;
        addresses[Key(path, fat)] = address.substr(0, address.find(':'));
    }
    return addresses;
}

class SearchAndRecoverTest : public PrivateEngineTest, public ::testing::WithParamInterface<std::string>
{
protected:
    SearchAndRecoverTest() : PrivateEngineTest("search-recover")
    {
        // Everything that is found is written, overwritten or temporary or not.
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(L"Skip temporary files", 0);
        SetPreference(L"Skip temporary folders", 0);
        SetPreference(L"Skip temporary Internet folders", 0);
        SetPreference(L"Determine files types", 0);
    }

    // Fast Search of one volume; every file found is then written below result. The recovered
    // files by Key of their path below the volume's folder in the result.
    std::map<std::string, fs::path> SearchAndRecover(const DiskSource& source, const fs::path& result,
                                                     bool fat)
    {
        m_selection.SelectedLogicalDisks = {source};
        const auto set = RunAndKeep();
        EXPECT_NE(set, nullptr);
        if (!set)
            return {};
        uint32_t files = 0;
        for (size_t i = 0; i < set->Count(); ++i) {
            FoundItem& item = set->At(i);
            item.Selected = !item.IsFolder;
            files += item.Selected ? 1 : 0;
        }
        fs::create_directories(result);
        m_settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
        CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
        EXPECT_EQ(writer.Run(nullptr, files, 0), 0);
        EXPECT_EQ(writer.Progress.FilesFailed.load(), 0u);
        m_found.clear();
        for (size_t i = 0; i < set->Count(); ++i) {
            const FoundItem& item = set->At(i);
            std::string path = ondrevo::WideToUtf8(item.FolderPath + item.Name);
            path = path.substr(path.find(':') + 1);
            std::replace(path.begin(), path.end(), '\\', '/');
            m_found[Key(path.substr(path.find_first_not_of('/')), fat)] = item;
        }
        m_resultSets.Remove(set);

        // <result>/OVQ_UNDELETED/<source>/<folders>/<name>; a named stream S of F is F__S.
        std::map<std::string, fs::path> recovered;
        if (!fs::exists(result / "OVQ_UNDELETED"))
            return recovered;
        for (const auto& file : fs::recursive_directory_iterator(result / "OVQ_UNDELETED")) {
            if (!file.is_regular_file())
                continue;
            std::string below = fs::relative(file.path(), result / "OVQ_UNDELETED").string();
            below = below.substr(below.find('/') + 1);
            if (const size_t stream = below.rfind("__"); stream != std::string::npos && !fat)
                below.replace(stream, 2, ":");
            recovered[Key(below, fat)] = file.path();
        }
        return recovered;
    }

    // The items of the last search by Key of their path.
    std::map<std::string, FoundItem> m_found;
};

uint32_t Le(const std::string& bytes, size_t offset, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

// Size bytes from the start of a FAT cluster on, whatever the FAT says, cut at the volume end: what
// a deleted FAT file is recovered from. The geometry comes from the boot sector at volumeOffset.
std::string ConsecutiveClusters(const fs::path& image, uint64_t volumeOffset, uint64_t volumeSize,
                                uint64_t cluster, uint64_t size)
{
    std::ifstream in(image, std::ios::binary);
    std::string boot(512, '\0');
    in.seekg(static_cast<std::streamoff>(volumeOffset));
    in.read(boot.data(), 512);
    const uint64_t sectorBytes = Le(boot, 0x0B, 2);
    const uint64_t fatSectors = Le(boot, 0x16, 2) != 0 ? Le(boot, 0x16, 2) : Le(boot, 0x24, 4);
    const uint64_t rootSectors = (Le(boot, 0x11, 2) * 32 + sectorBytes - 1) / sectorBytes;
    const uint64_t dataSector = Le(boot, 0x0E, 2) + Le(boot, 0x10, 1) * fatSectors + rootSectors;
    const uint64_t start = (dataSector + (cluster - 2) * Le(boot, 0x0D, 1)) * sectorBytes;
    if (start >= volumeSize)
        return {};
    std::string bytes(std::min(size, volumeSize - start), '\0');
    in.seekg(static_cast<std::streamoff>(volumeOffset + start));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

bool IsSearchedVolume(const ManifestEntry& row)
{
    return row.kind == "volume" && (row.path == "NTFS" || row.path == "FAT16" || row.path == "FAT32");
}

// The images the tools made (crafted ones name a case) with a volume that Fast Search walks.
std::vector<std::string> ToolMadeImages()
{
    std::vector<std::string> names;
    for (const std::string& name : ondrevo::test::FixtureImageNames()) {
        const auto manifest = ondrevo::test::ReadManifest(name);
        if (!manifest.empty() && manifest.front().TagValue("case").empty() &&
            std::any_of(manifest.begin(), manifest.end(), IsSearchedVolume))
            names.push_back(name);
    }
    return names;
}

TEST_P(SearchAndRecoverTest, RecoveredFilesMatchTheOriginalsAndIcatAndTheImageStaysUnchanged)
{
    for (const char* tool : {"fls", "icat"})
        if (!ondrevo::test::ToolAvailable(tool))
            GTEST_SKIP() << "The Sleuth Kit is not installed";
    const auto manifest = ondrevo::test::ReadManifest(GetParam());
    const fs::path image = ondrevo::test::FixtureImage(GetParam());
    ASSERT_FALSE(image.empty());
    const auto before = ondrevo::test::RunTool({"md5sum", image.string()});
    ASSERT_TRUE(before);

    for (const ManifestEntry& volume : manifest) {
        if (!IsSearchedVolume(volume))
            continue;
        SCOPED_TRACE("volume " + std::to_string(volume.volume));
        const bool fat = volume.path != "NTFS";
        const std::string start = volume.TagValue("start");
        DiskSource source;
        source.ImagePath = image.wstring();
        source.Size = volume.size;
        source.FileSystem = fat ? (volume.path == "FAT16" ? FileSystemKind::FAT16 : FileSystemKind::FAT32)
                                : FileSystemKind::NTFS;
        if (volume.volume == 0) {
            source.Kind = DiskSourceKind::LogicalDiskImage;
        } else {
            source.Kind = DiskSourceKind::PartitionInPhysicalDiskImage;
            source.StartSector = std::stoull(start);
        }
        const auto recovered =
            SearchAndRecover(source, m_dir / ("volume" + std::to_string(volume.volume)), fat);
        // Files of a recycle bin come back under the names they had before they went there: those
        // are found by their content.
        std::set<std::string> contents;
        for (const auto& [key, path] : recovered)
            contents.insert(Md5OfBytes(FileBytes(path)));

        // As written, wherever nothing reused the clusters and, on FAT, they follow each other. A copy
        // of a volume holds what the manifest lists for the original.
        const std::string copyOf = volume.TagValue("copy-of");
        const int rowsOf = copyOf.empty() ? volume.volume : std::stoi(copyOf);
        bool deletedFiles = false;
        for (const ManifestEntry& entry : manifest) {
            if (entry.volume != rowsOf || !entry.deleted ||
                (entry.kind != "file" && entry.kind != "stream") || entry.size == 0)
                continue;
            // Files of a folder that nothing leads to are for the Complete Search to find.
            if (entry.HasTag("overwritten") || (fat && entry.HasTag("fragmented")) ||
                entry.HasTag("lost-folder"))
                continue;
            // fls lists a file deeper than it walks folders below $OrphanFiles, which the
            // comparison with fls below leaves out.
            deletedFiles = deletedFiles || entry.TagValue("folder-chain").empty();
            SCOPED_TRACE(entry.path);
            const auto file = recovered.find(Key(entry.path.substr(1), fat));
            if (file != recovered.end())
                EXPECT_EQ(Md5OfBytes(FileBytes(file->second)), entry.md5);
            else
                EXPECT_TRUE(contents.count(entry.md5)) << "not recovered";
        }
        // Every deleted file fls lists: on NTFS as icat reads the same record; on FAT from consecutive
        // clusters, however the file was fragmented (icat skips the clusters in use instead).
        int compared = 0;
        for (const auto& [key, address] : DeletedAddresses(image.string(), start, fat)) {
            const auto found = m_found.find(key);
            const std::string expected =
                fat && found != m_found.end()
                    ? ConsecutiveClusters(image, std::stoull(start) * 512, volume.size,
                                          found->second.FirstCluster, found->second.Size)
                    : ondrevo::test::RunTool({"icat", "-o", start, image.string(), address}).value_or("");
            const auto file = recovered.find(key);
            if (expected.empty() && file == recovered.end())
                continue; // a zero-length file is not reported
            SCOPED_TRACE(key);
            ++compared;
            if (file == recovered.end()) {
                EXPECT_TRUE(contents.count(Md5OfBytes(expected))) << "not recovered";
                continue;
            }
            const std::string bytes = FileBytes(file->second);
            EXPECT_EQ(bytes.size(), expected.size());
            EXPECT_EQ(Md5OfBytes(bytes), Md5OfBytes(expected));
        }
        EXPECT_EQ(compared > 0, deletedFiles);
    }
    EXPECT_EQ(ondrevo::test::RunTool({"md5sum", image.string()}), before);
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(ToolMadeImages, SearchAndRecoverTest, ::testing::ValuesIn(ToolMadeImages()),
                         TestName);

class FullResultFolderTest : public PrivateEngineTest
{
protected:
    FullResultFolderTest() : PrivateEngineTest("full-folder") {}

    // Every file below folder/OVQ_UNDELETED by the md5 of its bytes.
    static std::multiset<std::string> Contents(const fs::path& folder)
    {
        std::multiset<std::string> contents;
        for (const auto& file : fs::recursive_directory_iterator(folder / "OVQ_UNDELETED"))
            if (file.is_regular_file())
                contents.insert(Md5OfBytes(FileBytes(file.path())));
        return contents;
    }
};

TEST_F(FullResultFolderTest, OnlyWholeFilesStayAndEachFailureIsNamedWithItsReason)
{
    for (const auto& [image, kind] :
         {std::pair{"fat16", FileSystemKind::FAT16}, {"ntfs", FileSystemKind::NTFS}}) {
        SCOPED_TRACE(image);
        m_selection.SelectedLogicalDisks.clear();
        if (SelectVolumeImage(image, kind).empty())
            GTEST_SKIP() << "fixture image missing";
        const auto set = RunAndKeep();
        ASSERT_NE(set, nullptr);
        uint32_t files = 0;
        uint64_t bytes = 0;
        for (size_t i = 0; i < set->Count(); ++i) {
            FoundItem& item = set->At(i);
            item.Selected = !item.IsFolder;
            files += item.Selected ? 1 : 0;
            bytes += item.Selected ? item.Size : 0;
        }
        ASSERT_GT(bytes, 16u * 1024);

        // What each file holds when it is written whole.
        const fs::path roomy = m_dir / (std::string(image) + "-roomy");
        fs::create_directories(roomy);
        m_settings.SetString(L"Options\\Last Settings", L"Result Folder", roomy.wstring() + L"/", false);
        CUndeleteWriter reference(m_resultSets, m_sources, m_settings);
        ASSERT_EQ(reference.Run(nullptr, files, bytes), UndeleteAllWritten);

        const fs::path small = m_dir / (std::string(image) + "-small");
        CScopedTmpfs tmpfs(small, "16k");
        ONDREVO_REQUIRE_MOUNT(tmpfs.IsMounted());
        m_settings.SetString(L"Options\\Last Settings", L"Result Folder", small.wstring() + L"/", false);
        const fs::path log = m_dir / "undelete.log";
        ASSERT_EQ(theLog.Open(log.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"", L"", L"", L""), 0);
        CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
        EXPECT_EQ(writer.Run(nullptr, files, bytes), UndeleteSomeFailed);
        theLog.Close();
        EXPECT_GT(writer.Progress.FilesFailed.load(), 0u);
        EXPECT_GT(writer.Progress.FilesDone.load(), 0u);
        EXPECT_EQ(writer.Progress.FilesDone + writer.Progress.FilesFailed, files);

        // Nothing empty or cut short is left: each file there is one written whole.
        const std::multiset<std::string> whole = Contents(roomy);
        for (const std::string& md5 : Contents(small))
            EXPECT_TRUE(whole.count(md5)) << md5;
        // The log names each file that failed, with the system's reason.
        std::istringstream lines(FileBytes(log));
        uint32_t named = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Could not undelete \"" + std::string(image) + ".img:\\") == std::string::npos)
                continue;
            ++named;
            EXPECT_NE(line.find(": No space left on device"), std::string::npos) << line;
        }
        EXPECT_EQ(named, writer.Progress.FilesFailed.load());
        m_resultSets.Remove(set);
    }
}

} // namespace
