// The committed disk images hold what their manifests say, as The Sleuth Kit reads them. This keeps
// the manifests honest, so the file-system tests can take them as the expected results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

#include "support/ExternalTool.h"
#include "support/FixtureImages.h"
#include "support/Md5.h"
#include "support/TestPaths.h"

namespace {

using ondrevo::test::ManifestEntry;

// fls -rp: "r/r * 247-128-4:\tfolder/name:stream" per entry; '*' marks a deleted one. Gives the
// address of each entry that is not deleted, by path.
std::map<std::string, std::string> PresentAddresses(const std::string& image, const std::string& start)
{
    std::map<std::string, std::string> addresses;
    const auto output = ondrevo::test::RunTool({"fls", "-rp", "-o", start, image});
    std::istringstream lines(output.value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::istringstream head(line.substr(0, tab));
        std::string type, address;
        head >> type >> address;
        if (address != "*")
            addresses[line.substr(tab + 1)] = address.substr(0, address.find_first_of(":("));
    }
    return addresses;
}

// tsk_recover writes the volume's files below a folder (-a: those not deleted, by path; -e: every
// file it can find, deleted ones too). Gives their MD5s by path.
std::map<std::string, std::string> RecoveredContents(const std::string& image, const std::string& start,
                                                     const std::string& mode,
                                                     const std::filesystem::path& folder)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::map<std::string, std::string> contents;
    if (!ondrevo::test::RunTool({"tsk_recover", mode, "-o", start, image, folder.string()}))
        return contents;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder)) {
        if (!file.is_regular_file())
            continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        contents["/" + std::filesystem::relative(file.path(), folder).string()] =
            ondrevo::test::Md5Hex(data.data(), data.size());
    }
    std::filesystem::remove_all(folder);
    return contents;
}

// A file whose FAT chain was patched after it was written: its listing holds, its content does not.
bool IsCraftedChain(const ManifestEntry& entry)
{
    return entry.HasTag("loop") || entry.HasTag("link-to-1") || entry.HasTag("link-past-count");
}

// The path as fls shows it: folders and files tagged oem-name have 8.3 names only, whose characters
// above 0x7F fls writes as '^'.
std::string FlsPath(const std::vector<ManifestEntry>& manifest, const ManifestEntry& entry)
{
    std::set<std::string> oemNamed;
    for (const ManifestEntry& row : manifest)
        if (row.volume == entry.volume && row.HasTag("oem-name"))
            oemNamed.insert(row.path);
    std::string shown, original;
    for (size_t start = 1; start <= entry.path.size();) {
        const size_t end = std::min(entry.path.find('/', start), entry.path.size());
        const std::string part = entry.path.substr(start, end - start);
        original += "/" + part;
        shown += "/";
        for (const char c : part) {
            const auto byte = static_cast<unsigned char>(c);
            if (!oemNamed.count(original) || byte < 0x80)
                shown += c;
            else if (byte >= 0xC0)
                shown += '^';
        }
        start = end + 1;
    }
    return shown.substr(1);
}

class FixtureImage : public ::testing::TestWithParam<std::string>
{
};
class ToolMadeImage : public FixtureImage
{
};

class PartitionedImage : public FixtureImage
{
};

// The committed images whose first manifest row passes the test.
template <typename Predicate> std::vector<std::string> ImagesWhere(Predicate test)
{
    std::vector<std::string> names;
    for (const std::string& name : ondrevo::test::FixtureImageNames()) {
        const auto manifest = ondrevo::test::ReadManifest(name);
        if (!manifest.empty() && test(manifest.front()))
            names.push_back(name);
    }
    return names;
}

// The images the tools made, not the crafted ones (their volume rows name a case).
bool ToolMade(const ManifestEntry& first)
{
    return first.TagValue("case").empty();
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

TEST_P(FixtureImage, UnpacksToTheSizeItsManifestGives)
{
    const auto manifest = ondrevo::test::ReadManifest(GetParam());
    ASSERT_FALSE(manifest.empty());
    ASSERT_EQ(manifest.front().kind, "volume");
    const auto image = ondrevo::test::FixtureImage(GetParam());
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(std::filesystem::file_size(image), manifest.front().size);
}

TEST_P(ToolMadeImage, SleuthKitFindsWhatTheManifestLists)
{
    for (const char* tool : {"fls", "icat", "tsk_recover"})
        if (!ondrevo::test::ToolAvailable(tool))
            GTEST_SKIP() << "The Sleuth Kit is not installed";
    const auto manifest = ondrevo::test::ReadManifest(GetParam());
    const std::string image = ondrevo::test::FixtureImage(GetParam()).string();
    ASSERT_FALSE(image.empty());
    const std::filesystem::path scratch =
        ondrevo::test::BuildScratchDir() / ("oracle-" + GetParam() + "-" + std::to_string(getpid()));

    int volumes = 0;
    for (const ManifestEntry& volume : manifest) {
        if (volume.kind != "volume" || !(volume.path == "NTFS" || volume.path.starts_with("FAT")))
            continue;
        ++volumes;
        SCOPED_TRACE("volume " + std::to_string(volume.volume));
        const std::string start = volume.TagValue("start");
        const bool fat = volume.path != "NTFS";
        const auto addresses = PresentAddresses(image, start);
        const auto present = RecoveredContents(image, start, "-a", scratch);
        const auto every = RecoveredContents(image, start, "-e", scratch);
        ASSERT_FALSE(addresses.empty());
        std::set<std::string> everyContent;
        for (const auto& [path, md5] : every)
            everyContent.insert(md5);

        for (const ManifestEntry& entry : manifest) {
            if (entry.volume != volume.volume || entry.kind == "volume")
                continue;
            SCOPED_TRACE(entry.path);
            if (!entry.deleted) {
                const auto address = addresses.find(FlsPath(manifest, entry));
                ASSERT_NE(address, addresses.end());
                if (entry.kind == "stream") {
                    const auto data = ondrevo::test::RunTool({"icat", "-o", start, image, address->second});
                    const std::string bytes = data.value_or("");
                    EXPECT_EQ(ondrevo::test::Md5Hex(bytes.data(), bytes.size()), entry.md5);
                } else if (entry.kind == "file" && entry.size > 0 && entry.size <= (64u << 20) &&
                           !IsCraftedChain(entry)) {
                    const auto recovered = present.find("/" + FlsPath(manifest, entry));
                    ASSERT_NE(recovered, present.end());
                    EXPECT_EQ(recovered->second, entry.md5);
                }
                continue;
            }
            // Deleted data survives only where nothing overwrote it and, on FAT, where the
            // clusters follow each other (the chain is gone). Names may have changed ('_').
            if (entry.kind != "file" || entry.size == 0 || entry.HasTag("overwritten") ||
                (fat && entry.HasTag("fragmented")))
                continue;
            EXPECT_TRUE(everyContent.count(entry.md5)) << "no deleted file with this content";
        }
    }
    EXPECT_GT(volumes, 0);
}

// A path compared without case and, on FAT, without the first character of each part: deleted
// short names lose it on disk, and fls shows a short name's character above 0x7F as '^'.
std::string LooseKey(const std::string& path, bool fat)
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
        partStart = c == '/';
    }
    return key;
}

TEST_P(ToolMadeImage, FlsListsEveryDeletedFileInItsFolder)
{
    if (!ondrevo::test::ToolAvailable("fls"))
        GTEST_SKIP() << "The Sleuth Kit is not installed";
    const auto manifest = ondrevo::test::ReadManifest(GetParam());
    const std::string image = ondrevo::test::FixtureImage(GetParam()).string();
    ASSERT_FALSE(image.empty());
    for (const ManifestEntry& volume : manifest) {
        if (volume.kind != "volume" || !(volume.path == "NTFS" || volume.path.starts_with("FAT")))
            continue;
        SCOPED_TRACE("volume " + std::to_string(volume.volume));
        const bool fat = volume.path != "NTFS";
        // "r/r * 7:\tB/_ONE.TXT"; files whose folder is gone are below $OrphanFiles. A name whose
        // record or clusters something else took (overwritten) may be gone too.
        std::set<std::string> listed;
        std::istringstream lines(
            ondrevo::test::RunTool({"fls", "-r", "-p", "-d", "-o", volume.TagValue("start"), image})
                .value_or(""));
        std::string line;
        while (std::getline(lines, line))
            if (const size_t tab = line.find('\t'); tab != std::string::npos)
                listed.insert(LooseKey(line.substr(tab + 1), fat));
        for (const ManifestEntry& entry : manifest) {
            if (entry.volume != volume.volume || entry.kind != "file" || !entry.deleted ||
                entry.HasTag("lost-folder") || entry.HasTag("content") || entry.HasTag("overwritten"))
                continue;
            if (!entry.TagValue("folder-chain").empty()) {
                // fls walks folders only so deep: the rest of a long chain shows below $OrphanFiles,
                // down from one of its deeper folders.
                const std::string tail =
                    LooseKey(entry.path.substr(entry.path.rfind('/', entry.path.rfind('/') - 1)), fat);
                EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const std::string& key) {
                    return key.ends_with(tail);
                })) << entry.path;
                continue;
            }
            const std::string name = entry.path.substr(entry.path.rfind('/') + 1);
            const std::string path = entry.HasTag("parent-reused") || entry.HasTag("name-in-extension")
                                         ? "$OrphanFiles/" + name
                                         : entry.path.substr(1);
            EXPECT_TRUE(listed.count(LooseKey(path, fat))) << entry.path;
        }
    }
}

TEST_P(PartitionedImage, MmlsFindsEveryPartitionTheManifestLists)
{
    const auto manifest = ondrevo::test::ReadManifest(GetParam());
    if (!ondrevo::test::ToolAvailable("mmls"))
        GTEST_SKIP() << "The Sleuth Kit is not installed";
    const auto output = ondrevo::test::RunTool({"mmls", ondrevo::test::FixtureImage(GetParam()).string()});
    ASSERT_TRUE(output);
    // "002:  000:000   0000002048   0000034815   0000032768   DOS FAT16 (0x06)": start and length.
    std::set<std::pair<uint64_t, uint64_t>> extents;
    std::istringstream lines(*output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, kind;
        uint64_t start = 0, end = 0, length = 0;
        if (fields >> slot >> kind >> start >> end >> length)
            extents.emplace(start, length);
    }
    for (const ManifestEntry& entry : manifest) {
        if (entry.kind == "volume" && entry.volume > 0 && !entry.HasTag("unlisted")) {
            EXPECT_TRUE(extents.count({std::stoull(entry.TagValue("start")), entry.size / 512}))
                << "partition " << entry.volume;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Committed, FixtureImage, ::testing::ValuesIn(ondrevo::test::FixtureImageNames()),
                         TestName);
INSTANTIATE_TEST_SUITE_P(Committed, ToolMadeImage, ::testing::ValuesIn(ImagesWhere(ToolMade)), TestName);
INSTANTIATE_TEST_SUITE_P(Committed, PartitionedImage,
                         ::testing::ValuesIn(ImagesWhere([](const ManifestEntry& first) {
                             return ToolMade(first) && first.path == "disk";
                         })),
                         TestName);

} // namespace
