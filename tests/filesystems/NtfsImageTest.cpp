/*
 * Checks the NTFS reader against prepared disk images: every file and stream must hash to the
 * manifest's MD5, listings and folder paths must match each other and The Sleuth Kit's fls, and
 * copies of an image with a few bytes patched or sectors made unreadable must read as far as their
 * damage allows. ListTree walks folder indexes from record 5 and gives the '/' paths the manifest
 * uses, so most tests find a record there before reading or patching it. FieldPosition turns a
 * field inside a record into a volume byte offset, and OpenPatchedCopy writes new bytes there in a
 * scratch copy that a fresh CLogicalDisk then opens. The NtfsImage fixture opens the "ntfs" image
 * and its $MFT once per test, and Load parses records through its shared buffer.
 */
#include "filesystems/MFTEntry.h"

#include "NtfsFixture.h"
#include "disk/LogicalDisk.h"
#include "filesystems/DataReader.h"
#include "foundation/ByteOrder.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/ExternalTool.h"
#include "support/FailingSectors.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/Md5.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ondrevo::test;

namespace {

// Hashes a stream in 1 MiB blocks, so a 2.5 MiB stream is read as 1 MiB, 1 MiB and 0.5 MiB. An
// empty name selects the unnamed data stream. A failed read returns the text "read failed" instead
// of a digest, so the caller's MD5 comparison fails and shows why. When size is given, it receives
// the stream size reported before reading.
std::string StreamMd5(CMFTEntry& entry, const std::wstring& stream, uint64_t* size = nullptr)
{
    uint64_t total = entry.GetStreamSize(stream);
    if (size)
        *size = total;
    Md5 md5;
    std::vector<uint8_t> block(1 << 20);
    for (uint64_t position = 0; position < total;) {
        // The last block is cut to what remains: for 2.5 MiB the third count is 524288, not the
        // buffer's 1048576.
        uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(block.size(), total - position));
        if (entry.ReadStream(stream, block.data(), block.size(), position, count) != 0)
            return "read failed";
        md5.Update(block.data(), count);
        position += count;
    }
    return md5.HexDigest();
}

// True only when the image opens without error and is recognised as NTFS, so a volume of any other
// kind counts as a failure.
bool OpenImage(const std::filesystem::path& image, CLogicalDisk& disk)
{
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.wstring();
    return disk.Open(source) == 0 && disk.GetFileSystem() == FileSystemKind::NTFS;
}

// One name found by ListTree: the record it points to, and whether its index entry marks it as a
// folder.
struct TreeItem
{
    uint64_t Record;
    bool IsFolder;
};

// Every name below the root by its '/' path, walked through the folder listings.
std::map<std::string, TreeItem> ListTree(CLogicalDisk& disk)
{
    // Keyed by full path. A name listed twice keeps the record of the last entry seen.
    std::map<std::string, TreeItem> tree;
    // Depth-first work stack of folders still to list, seeded with record 5 and an empty path, so
    // children of the root get paths such as "/level 01".
    std::vector<std::pair<uint64_t, std::string>> pending = {{5, ""}};
    // One record buffer and one CMFTEntry are reused for every folder; each parse replaces the
    // previous folder's state.
    std::vector<uint8_t> raw(disk.MftRecordSize);
    CMFTEntry folder(&disk);
    while (!pending.empty()) {
        auto [record, path] = pending.back();
        pending.pop_back();
        std::vector<NtfsIndexEntry> entries;
        // The cached read, the parse of the whole record and the listing must all succeed. A
        // folder that fails is reported, and the walk goes on with the other pending folders, so
        // one bad folder does not hide the rest of the tree.
        if (disk.ReadMFTEntry(raw.data(), record, true) != 0 ||
            folder.Parse(raw.data(), record, false) != 0 || folder.ListDirectory(entries) < 0) {
            ADD_FAILURE() << "folder " << path << " unreadable";
            continue;
        }
        for (const NtfsIndexEntry& entry : entries) {
            std::string full = path + "/" + ondrevo::WideToUtf8(entry.Name);
            // The code takes bit 0x10000000 of the index entry's attributes as the folder flag.
            // Only entries with that bit set are pushed for listing.
            bool isFolder = (entry.Attributes & 0x10000000) != 0;
            tree[full] = {entry.RecordNumber, isFolder};
            if (isFolder)
                pending.push_back({entry.RecordNumber, full});
        }
    }
    return tree;
}

// Skips the test when the "ntfs" fixture is absent. Otherwise it opens the image and its $MFT and
// sizes m_raw to one record for Load.
class NtfsImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_image = FixtureImage("ntfs");
        if (m_image.empty())
            GTEST_SKIP() << "fixture image not built";
        m_rows = ReadManifest("ntfs");
        ASSERT_TRUE(OpenImage(m_image, m_disk));
        // The result is compared as a record count. The deleted-record scan starts at record 16,
        // so more than 16 records must be there.
        ASSERT_GT(m_disk.OpenMFTFile(), 16);
        m_raw.resize(m_disk.MftRecordSize);
    }

    // Reads the record through the cache and parses it in full into entry. Returns true only if
    // both calls return 0. m_raw is overwritten on each call.
    bool Load(CMFTEntry& entry, uint64_t record)
    {
        return m_disk.ReadMFTEntry(m_raw.data(), record, true) == 0 &&
               entry.Parse(m_raw.data(), record, false) == 0;
    }

    std::filesystem::path m_image;
    std::vector<ManifestEntry> m_rows;
    CLogicalDisk m_disk;
    std::vector<uint8_t> m_raw;
};

// A GTEST_SKIP inside the loop ends the whole test, so a missing second image also skips the
// checks of the first.
TEST(NtfsImages, EveryFileAndStreamReadsBackByteIdentical)
{
    // The second image has 512-byte clusters and a fragmented $MFT whose records straddle runs.
    for (const std::string name : {"ntfs", "ntfs-small-clusters"}) {
        std::filesystem::path image = FixtureImage(name);
        if (image.empty())
            GTEST_SKIP() << "fixture image not built";
        CLogicalDisk disk;
        ASSERT_TRUE(OpenImage(image, disk)) << name;
        std::map<std::string, TreeItem> tree = ListTree(disk);
        std::vector<uint8_t> raw(disk.MftRecordSize);
        size_t checked = 0;
        for (const ManifestEntry& row : ReadManifest(name)) {
            // Only live files and named streams are hashed. Folders, volume rows and deleted rows
            // are checked elsewhere.
            if ((row.kind != "file" && row.kind != "stream") || row.deleted)
                continue;
            std::string path = row.path;
            std::wstring stream;
            if (row.kind == "stream") {
                // A stream row is "path:name". It is split at the last colon, so "/a.txt:extra"
                // reads stream "extra" of "/a.txt". A file row keeps an empty stream name, which
                // selects the unnamed data.
                size_t colon = path.rfind(':');
                stream = Widen(path.substr(colon + 1));
                path = path.substr(0, colon);
            }
            ASSERT_TRUE(tree.count(path)) << name << " " << row.path;
            uint64_t record = tree[path].Record;
            CMFTEntry entry(&disk);
            ASSERT_EQ(disk.ReadMFTEntry(raw.data(), record, true), 0) << row.path;
            ASSERT_EQ(entry.Parse(raw.data(), record, false), 0) << row.path;
            uint64_t size = 0;
            EXPECT_EQ(StreamMd5(entry, stream, &size), row.md5) << name << " " << row.path;
            EXPECT_EQ(size, row.size) << row.path;
            ++checked;
        }
        // Guards against a manifest that parsed but skipped nearly everything, which would
        // otherwise pass with few comparisons.
        EXPECT_GT(checked, 150u) << name;
    }
}

TEST_F(NtfsImage, DeletedRecordsKeepNamesParentsTimesAndData)
{
    // Deleted manifest rows by path, volume rows left out. Stream rows are included, as
    // "path:stream".
    std::map<std::string, const ManifestEntry*> deleted;
    for (const ManifestEntry& row : m_rows)
        if (row.deleted && row.kind != "volume")
            deleted[row.path] = &row;
    CMFTEntry entry(&m_disk);
    std::set<std::string> found;
    // Scans every record from 16 to the end of $MFT. Records that fail to load, are in use, or
    // have no file name are passed over.
    for (uint64_t record = 16; record < m_disk.MftRecordCount; ++record) {
        if (!Load(entry, record) || !entry.IsDeleted() || entry.GetFileName().empty())
            continue;
        std::wstring folder;
        uint64_t failing = 0;
        // Builds the deleted record's folder path from its parent, limited to 32768 characters.
        // The path starts with the image name and a backslash, which is stripped before the
        // manifest lookup.
        ASSERT_EQ(entry.GetFolderPath(entry.GetParentRecord(), folder, 32768, &failing), 0) << record;
        std::wstring prefix = L"ntfs.img:\\";
        ASSERT_EQ(folder.substr(0, prefix.size()), prefix);
        // The folder part ends with a backslash, so appending the name gives e.g. "docs\old.txt",
        // which becomes "/docs/old.txt".
        std::wstring relative = folder.substr(prefix.size()) + entry.GetFileName();
        std::replace(relative.begin(), relative.end(), L'\\', L'/');
        std::string path = "/" + ondrevo::WideToUtf8(relative);
        auto row = deleted.find(path);
        // Every deleted record found in the scan must appear in the manifest. The final size check
        // then proves the converse.
        ASSERT_NE(row, deleted.end()) << path;
        found.insert(path);
        uint64_t modified = 0;
        EXPECT_EQ(entry.GetTimes(&modified, nullptr, nullptr), 0);
        EXPECT_GT(modified, 0x01D0000000000000u) << path; // a time after 2014
        if (row->second->kind == "file") {
            EXPECT_EQ(StreamMd5(entry, L""), row->second->md5) << path;
        }
        // Each named stream the deleted record still holds must also be a deleted manifest row
        // with the same MD5.
        for (const std::wstring& stream : entry.StreamNames()) {
            std::string streamPath = path + ":" + ondrevo::WideToUtf8(stream);
            ASSERT_TRUE(deleted.count(streamPath)) << streamPath;
            EXPECT_EQ(StreamMd5(entry, stream), deleted[streamPath]->md5) << streamPath;
            found.insert(streamPath);
        }
    }
    // found holds only keys of deleted, so equal sizes mean every deleted manifest row was
    // recovered.
    EXPECT_EQ(found.size(), deleted.size());
}

// Every allocated name below the root, as fls -r -p -u prints it (without the system files).
std::set<std::string> FlsListing(const std::filesystem::path& image)
{
    // Each fls line is "<type> <inode>:\t<path>". The kept form is the first three characters,
    // such as "r/r" or "d/d", a space, then the path, which matches what
    // ListingsAndPathsAgreeWithTheSleuthKit builds.
    std::set<std::string> names;
    // If fls cannot run, the output is empty and so is the set; the caller asserts it is not
    // empty.
    std::istringstream lines(RunTool({"fls", "-r", "-p", "-u", image.string()}).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string path = line.substr(tab + 1);
        // Names beginning with '$' and any "name:stream" entry are dropped, because ListTree
        // reports neither.
        if (path.empty() || path[0] == '$' || path.find(':') != std::string::npos)
            continue;
        names.insert(line.substr(0, 3) + " " + path);
    }
    return names;
}

TEST_F(NtfsImage, ListingsAndPathsAgreeWithTheSleuthKit)
{
    if (!ToolAvailable("fls"))
        GTEST_SKIP() << "fls not available";
    std::set<std::string> expected = FlsListing(m_image);
    ASSERT_FALSE(expected.empty());
    std::set<std::string> listed;
    CMFTEntry walker(&m_disk);
    for (const auto& [path, item] : ListTree(m_disk)) {
        // ListTree paths begin with '/' and fls paths do not, so the first character is removed,
        // e.g. "/level 01" becomes "d/d level 01".
        listed.insert((item.IsFolder ? "d/d " : "r/r ") + path.substr(1));
        if (!item.IsFolder)
            continue;
        std::wstring folderPath;
        // For each folder, GetFolderPath must give the image name, a colon and the backslash path
        // with a trailing backslash, e.g. "ntfs.img:\level 01\", and the folder must be inside the
        // root, record 5.
        ASSERT_EQ(walker.GetFolderPath(item.Record, folderPath), 0) << path;
        std::wstring expectedPath = L"ntfs.img:" + Widen(path) + L"/";
        std::replace(expectedPath.begin(), expectedPath.end(), L'/', L'\\');
        EXPECT_EQ(folderPath, expectedPath);
        EXPECT_TRUE(walker.IsInsideFolder(item.Record, 5));
    }
    // The root's system entries (records up to 15) and the streams are left out on both sides.
    EXPECT_EQ(listed, expected);
}

// Where a record's field lies on the volume ($MFT is contiguous in this small image).
uint64_t FieldPosition(CLogicalDisk& disk, uint64_t record, uint64_t offsetInRecord)
{
    // Only the Delta of the run at index 1 is used, as $MFT's starting cluster. This holds only
    // while $MFT is one contiguous run. Example: Delta 4, 8 sectors of 512 bytes, 1024-byte
    // records, record 41, offset 512 gives 16384 + 41984 + 512 = 58880.
    const std::vector<NtfsRun>& runs = dynamic_cast<CMFTEntry&>(*disk.MftEntry).GetDataRuns();
    return static_cast<uint64_t>(runs.at(1).Delta) * disk.SectorsPerCluster * disk.SectorSize +
           record * disk.MftRecordSize + offsetInRecord;
}

// Returns a reference into entry's attribute list, which is valid only until entry is parsed
// again; callers that reparse keep a copy. A missing type throws, and gtest reports that as a
// failure of the test.
const MftAttribute& FirstOf(const CMFTEntry& entry, uint32_t type)
{
    for (const MftAttribute& attribute : entry.Attributes())
        if (attribute.Type == type)
            return attribute;
    throw std::runtime_error("attribute missing");
}

// A copy of the image with bytes replaced at volume positions, opened as a logical-disk image.
void OpenPatchedCopy(const std::filesystem::path& image, const std::string& name,
                     const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& patches,
                     CLogicalDisk& disk)
{
    // The copy is rewritten on each call, so cases that share a scratch name never see an earlier
    // case's patches.
    std::filesystem::path copy = BuildScratchDir() / name;
    std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing);
    int fd = ::open(copy.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Patches are written in order, so a later patch over the same bytes wins. A failed write or
    // open returns from the helper at once, and the caller's disk is then left unopened.
    for (const auto& [position, bytes] : patches)
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(position)),
                  static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = copy.wstring();
    ASSERT_EQ(disk.Open(source), 0);
}

// Little-endian bytes of value, cut to width. Le(0x1234, 2) gives {0x34, 0x12}, and Le(0x12345, 2)
// drops the high bits, giving {0x45, 0x23}.
std::vector<uint8_t> Le(uint64_t value, size_t width)
{
    std::vector<uint8_t> bytes(width);
    for (size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

TEST_F(NtfsImage, FolderWalksEndAtLoopsAndReusedParents)
{
    // A zero record number means the path was not found, hence the combined check below.
    uint64_t level1 = FindRecord(m_disk, "/level 01");
    uint64_t level2 = FindRecord(m_disk, "/level 01/level 02");
    uint64_t file = FindRecord(m_disk, "/small.txt");
    ASSERT_TRUE(level1 && level2 && file);
    CMFTEntry entry(&m_disk);
    ASSERT_TRUE(Load(entry, level1));
    const MftAttribute& name = FirstOf(entry, AttrFileName);
    // Volume offset of the start of level 01's $FILE_NAME value. Its first bytes hold the parent
    // reference, and the cases below overwrite them.
    uint64_t parentField = FieldPosition(m_disk, level1, name.Offset + name.ValueOffset);

    // level 01's parent becomes level 02 (a loop), or a file's record (a parent reused for a file).
    struct Case
    {
        uint64_t parent;
        const char* image;
        int result;
        uint64_t failing;
        const wchar_t* path;
    };
    // The loop case expects result 0 and the path so far, with no failing record. The reused case
    // expects -6, an empty path, and the file's record as the failing one.
    for (const Case& c : {Case{level2, "ntfs-loop.img", 0, 0, L"ntfs-loop.img:\\level 01\\level 02\\"},
                          Case{file, "ntfs-reused.img", -6, file, L""}}) {
        CLogicalDisk disk;
        // Only the low 4 bytes of the parent reference change, so the sequence number in its upper
        // bytes stays as it was.
        OpenPatchedCopy(m_image, c.image, {{parentField, Le(c.parent, 4)}}, disk);
        CMFTEntry walker(&disk);
        std::wstring path;
        uint64_t failing = 0;
        EXPECT_EQ(walker.GetFolderPath(level2, path, 32768, &failing), c.result) << c.image;
        EXPECT_EQ(failing, c.failing) << c.image;
        if (c.result == 0) {
            EXPECT_EQ(path, c.path);
        }
        // In neither case does the walk from level 02 reach the root, so it must not count as
        // inside record 5.
        EXPECT_FALSE(walker.IsInsideFolder(level2, 5)) << c.image;
    }
}

TEST_F(NtfsImage, AParentReferenceWithAnOlderSequenceNumberBreaksThePath)
{
    uint64_t level1 = FindRecord(m_disk, "/level 01");
    uint64_t level2 = FindRecord(m_disk, "/level 01/level 02");
    ASSERT_TRUE(level1 && level2);
    CMFTEntry entry(&m_disk);
    ASSERT_TRUE(Load(entry, level1));
    const uint16_t sequence = entry.GetSequenceNumber();
    ASSERT_TRUE(Load(entry, level2));
    // A parent reference is the record number in the low 48 bits and the sequence number in the
    // top 16, e.g. record 40 with sequence 5 is 40 | 5 << 48.
    EXPECT_EQ(entry.GetParentReference(), level1 | uint64_t(sequence) << 48);
    const MftAttribute& name = FirstOf(entry, AttrFileName);
    // level 02's parent reference names level 01's record with another sequence number: the record
    // now holds another folder.
    CLogicalDisk disk;
    // The sequence part sits 6 bytes into the reference. Writing sequence + 3 (e.g. 5 becomes 8)
    // makes the reference point at a record that has since been reused.
    OpenPatchedCopy(
        m_image, "ntfs-parent-sequence.img",
        {{FieldPosition(m_disk, level2, name.Offset + name.ValueOffset + 6), Le(sequence + 3u, 2)}}, disk);
    CMFTEntry walker(&disk);
    std::wstring path;
    uint64_t failing = 0;
    // The walk stops with -7 at level 01, the record whose sequence does not match.
    EXPECT_EQ(walker.GetFolderPath(level2, path, 32768, &failing), -7);
    EXPECT_EQ(failing, level1);
    EXPECT_FALSE(walker.IsInsideFolder(level2, level1));
    // Called directly with a full reference, a matching sequence walks normally, and sequence + 1
    // gives the same -7.
    EXPECT_EQ(walker.GetFolderPath(level1 | uint64_t(sequence) << 48, path), 0);
    EXPECT_EQ(walker.GetFolderPath(level1 | uint64_t(sequence + 1u) << 48, path), -7);
}

TEST_F(NtfsImage, AttributeListsTakeOnlyTheRecordsThatExtendThem)
{
    uint64_t target = FindRecord(m_disk, "/links/target.txt");
    ASSERT_NE(target, 0u);
    CMFTEntry entry(&m_disk);
    ASSERT_TRUE(Load(entry, target));
    // A parse with false takes the extension records the attribute list names. The parse with true
    // below keeps only the base record's own attributes. The count difference shows how many
    // attributes came from extensions.
    const size_t whole = entry.Attributes().size();
    ASSERT_EQ(m_disk.ReadMFTEntry(m_raw.data(), target, true), 0);
    ASSERT_EQ(entry.Parse(m_raw.data(), target, true), 0);
    const size_t baseOnly = entry.Attributes().size();
    const MftAttribute list = FirstOf(entry, AttrAttributeList);
    ASSERT_TRUE(list.NonResident); // ntfs-3g writes long lists outside the record
    std::vector<uint8_t> bytes;
    ASSERT_EQ(entry.ReadAttribute(AttrAttributeList, L"", bytes), 0);
    // The first list entry in another record, and that record.
    uint64_t firstForeign = 0, extension = 0;
    // Steps through list entries by the 16-bit length at +4 until one cannot hold 0x18 bytes. An
    // entry whose reference at +0x10, low 32 bits only, is not the target names an extension
    // record.
    for (uint64_t offset = 0; offset + 0x18 <= list.DataSize;
         offset += ondrevo::LoadU16LE(&bytes[offset + 4])) {
        if ((ondrevo::LoadU64LE(&bytes[offset + 0x10]) & 0xFFFFFFFF) != target) {
            firstForeign = offset;
            extension = ondrevo::LoadU64LE(&bytes[offset + 0x10]) & 0xFFFFFFFF;
            break;
        }
    }
    ASSERT_NE(extension, 0u);
    const uint16_t sequence = entry.GetSequenceNumber();
    ASSERT_GT(whole, baseOnly);

    struct Case
    {
        const char* image;
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> patches;
        enum { All, None, Fewer } taken;
    };
    // Field 0x20 of the extension record's header is the one patched as its base record reference.
    // Its low 4 bytes are the record number and +6 is the sequence.
    const uint64_t baseReference = FieldPosition(m_disk, extension, 0x20);
    const uint64_t header = FieldPosition(m_disk, target, 0);
    const Case cases[] = {
        // The extension names another base record, or this one with another sequence number.
        {"ntfs-ext-other-base.img", {{baseReference, Le(target + 1, 4)}}, Case::Fewer},
        {"ntfs-ext-other-sequence.img", {{baseReference + 6, Le(sequence + 2u, 2)}}, Case::Fewer},
        // Entries past the list's data size are stale.
        {"ntfs-ext-past-size.img",
         {{FieldPosition(m_disk, target, list.Offset + 0x30), Le(firstForeign, 8)}},
         Case::None},
        // A deleted base record: freeing raised its sequence number by one.
        {"ntfs-ext-freed-base.img",
         {{header + 0x10, Le(sequence + 1u, 2)}, {header + 0x16, Le(0, 2)}},
         Case::All},
        {"ntfs-ext-reused-base.img", {{header + 0x10, Le(sequence + 1u, 2)}}, Case::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        CLogicalDisk disk;
        OpenPatchedCopy(m_image, c.image, c.patches, disk);
        std::vector<uint8_t> raw(disk.MftRecordSize);
        CMFTEntry parsed(&disk);
        // A fresh, uncached read from the patched copy, so the target's record comes from the
        // patched bytes.
        ASSERT_EQ(disk.ReadMFTEntry(raw.data(), target, false), 0);
        ASSERT_EQ(parsed.Parse(raw.data(), target, false), 0);
        if (c.taken == Case::All) {
            EXPECT_EQ(parsed.Attributes().size(), whole);
        } else if (c.taken == Case::None) {
            EXPECT_EQ(parsed.Attributes().size(), baseOnly);
        } else {
            EXPECT_GT(parsed.Attributes().size(), baseOnly);
            EXPECT_LT(parsed.Attributes().size(), whole);
        }
    }
}

// An attribute list whose sizes claim far more than its runs hold is read as far as the runs hold
// it: the record still takes its extension records, and the claim is logged. Reading the claim
// itself took 256 MiB on every parse (and failed outright on a volume smaller than the claim).
TEST_F(NtfsImage, AttributeListClaimingMoreThanItsRunsHoldIsReadAsFarAsTheyHold)
{
    const uint64_t target = FindRecord(m_disk, "/links/target.txt");
    ASSERT_NE(target, 0u);
    CMFTEntry entry(&m_disk);
    ASSERT_TRUE(Load(entry, target));
    const size_t whole = entry.Attributes().size();
    const MftAttribute list = FirstOf(entry, AttrAttributeList);
    ASSERT_TRUE(list.NonResident);
    // Offsets 0x28, 0x30 and 0x38 of the non-resident list header hold its allocated, data and
    // initialized sizes.
    const uint64_t allocatedField = FieldPosition(m_disk, target, list.Offset + 0x28);
    const uint64_t dataField = FieldPosition(m_disk, target, list.Offset + 0x30);
    const uint64_t initializedField = FieldPosition(m_disk, target, list.Offset + 0x38);

    const std::filesystem::path logPath =
        BuildScratchDir() / ("list-claims-" + std::to_string(getpid()) + ".log");
    // The log is opened once, before all cases, so every case's message lands in the same file for
    // the search below.
    ASSERT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"), 0);
    struct Case
    {
        const char* what;
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> patches;
    };
    // 256 MiB. Shifted by 12 it is 1 TiB, far past this small volume.
    const uint64_t claim = 256ull << 20;
    const Case cases[] = {
        {"allocated size 256 MiB", {{allocatedField, Le(claim, 8)}}},
        {"all three sizes 256 MiB",
         {{allocatedField, Le(claim, 8)}, {dataField, Le(claim, 8)}, {initializedField, Le(claim, 8)}}},
        {"all three sizes 1 TiB",
         {{allocatedField, Le(claim << 12, 8)},
          {dataField, Le(claim << 12, 8)},
          {initializedField, Le(claim << 12, 8)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLogicalDisk disk;
        OpenPatchedCopy(m_image, "ntfs-list-claim.img", c.patches, disk);
        std::vector<uint8_t> raw(disk.MftRecordSize);
        CMFTEntry parsed(&disk);
        ASSERT_EQ(disk.ReadMFTEntry(raw.data(), target, false), 0);
        ASSERT_EQ(parsed.Parse(raw.data(), target, false), 0);
        // Each claim is read only as far as the runs hold, so the parse takes the same attributes
        // and name as the undamaged record.
        EXPECT_EQ(parsed.Attributes().size(), whole);
        EXPECT_EQ(parsed.GetFileName(), entry.GetFileName());
    }
    theLog.Close();
    std::stringstream log;
    log << std::ifstream(logPath).rdbuf();
    std::stringstream expected;
    // Only the first case patches the allocated size alone, so the expected line carries the
    // original data and allocated sizes with the claimed allocated size between them.
    expected << "Entry 0x" << std::hex << target << ": $ATTRIBUTE_LIST states " << std::dec << list.DataSize
             << " bytes (" << claim << " allocated), its runs hold " << list.AllocatedSize << ": "
             << list.DataSize << " bytes of it are read";
    EXPECT_NE(log.str().find(expected.str()), std::string::npos) << log.str();
    std::filesystem::remove(logPath);
}

TEST_F(NtfsImage, DamagedSizesAndRunsReadAsZerosWithoutReadingElsewhere)
{
    uint64_t record = FindRecord(m_disk, "/random.bin");
    CMFTEntry entry(&m_disk);
    ASSERT_TRUE(Load(entry, record));
    // Reference bytes from the undamaged image, read in one call, for comparing each damaged read.
    std::vector<uint8_t> original(entry.GetDataSize());
    ASSERT_EQ(entry.ReadData(original.data(), original.size(), 0, static_cast<uint32_t>(original.size())), 0);
    const MftAttribute& data = FirstOf(entry, AttrData);
    ASSERT_TRUE(data.NonResident);
    uint64_t runList = FieldPosition(m_disk, record, data.Offset + data.RunListOffset);
    uint8_t header = 0;
    ASSERT_EQ(::pread(m_disk.GetHandle(), &header, 1, static_cast<off_t>(runList)), 1);
    // The run header's low nibble is the size of the length field and the high nibble the size of
    // the offset field. A header of 0x31 puts a 3-byte offset at runList + 2.
    uint64_t offsetField = runList + 1 + (header & 0x0F);
    size_t offsetSize = header >> 4;

    struct Case
    {
        const char* what;
        uint64_t position;
        std::vector<uint8_t> bytes;
        // complete is the LastReadComplete value each case expects after its read.
        size_t intactBytes; // leading bytes that still read as the original
        bool complete;
    };
    // The first case cuts the initialized size to 4096: those bytes read as before, the rest as
    // zeros, and the read still counts as complete. An offset of all 0xFF bytes is -1, a cluster
    // before the volume. A top byte of 0x7F gives an offset far past the end. Both cases lose
    // every byte.
    const Case cases[] = {
        {"initialized size cut to 4096", FieldPosition(m_disk, record, data.Offset + 0x38), Le(4096, 8), 4096,
         true},
        {"first run before the volume", offsetField, std::vector<uint8_t>(offsetSize, 0xFF), 0, false},
        {"first run past the volume", offsetField + offsetSize - 1, {0x7F}, 0, false},
    };
    for (const Case& c : cases) {
        CLogicalDisk disk;
        OpenPatchedCopy(m_image, "ntfs-damaged.img", {{c.position, c.bytes}}, disk);
        std::vector<uint8_t> raw(disk.MftRecordSize);
        CMFTEntry damaged(&disk);
        ASSERT_EQ(disk.ReadMFTEntry(raw.data(), record, false), 0);
        ASSERT_EQ(damaged.Parse(raw.data(), record, false), 0);
        // Filled with 0xAB so that bytes the read leaves untouched are not mistaken for its zeros.
        std::vector<uint8_t> read(original.size(), 0xAB);
        ASSERT_EQ(damaged.ReadData(read.data(), read.size(), 0, static_cast<uint32_t>(read.size())), 0)
            << c.what;
        EXPECT_EQ(damaged.LastReadComplete(), c.complete) << c.what;
        EXPECT_TRUE(std::equal(read.begin(), read.begin() + c.intactBytes, original.begin())) << c.what;
        EXPECT_TRUE(std::all_of(read.begin() + c.intactBytes, read.end(), [](uint8_t b) { return b == 0; }))
            << c.what;
        std::filesystem::path out = BuildScratchDir() / "damaged-out.bin";
        int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        // recovered starts at the opposite of its expected value, so the check below proves
        // WriteDataToFile sets it.
        bool recovered = c.intactBytes == 0;
        // A stream whose runs all lie off the volume holds nothing: no zeros are written for it.
        EXPECT_EQ(damaged.WriteDataToFile(fd, nullptr, &recovered), c.complete ? 0 : -4) << c.what;
        EXPECT_EQ(recovered, c.intactBytes > 0) << c.what;
        EXPECT_EQ(::lseek(fd, 0, SEEK_END), static_cast<off_t>(c.complete ? original.size() : 0)) << c.what;
        ::close(fd);
    }
}

// An unreadable sector in $MFT costs the record on it only: the records beside it on the same
// cluster, and those the same cached piece holds, read as ever, through the cache and one by one.
// A file's data loses only its sectors that fail, one alone or every eighth of a stretch, and the
// clusters around them read in whole.
TEST_F(NtfsImage, UnreadableSectorsCostOnlyTheRecordsAndBytesOnThem)
{
    const uint64_t clusterBytes = uint64_t(m_disk.SectorsPerCluster) * m_disk.SectorSize;
    // With only one record per cluster, a failing sector could not sit next to records that must
    // stay readable.
    ASSERT_GT(clusterBytes / m_disk.MftRecordSize, 1u) << "the fixture holds several records a cluster";
    // At most 256 records are compared. Record 41 and the record two after it must both lie inside
    // that range.
    const uint64_t count = std::min<uint64_t>(m_disk.MftRecordCount, 256);
    const uint64_t badRecord = 41;
    ASSERT_GT(count, badRecord + 8);
    // Uncached copies of every record from the undamaged image, used as the expected bytes for the
    // damaged copy.
    std::vector<std::vector<uint8_t>> whole(count, std::vector<uint8_t>(m_disk.MftRecordSize));
    for (uint64_t i = 0; i < count; ++i)
        ASSERT_EQ(m_disk.ReadMFTEntry(whole[i].data(), i, false), 0) << i;
    const uint64_t plainRecord = FindRecord(m_disk, "/random.bin");
    CMFTEntry file(&m_disk);
    ASSERT_TRUE(Load(file, plainRecord));
    std::vector<uint8_t> data(file.GetDataSize());
    // The file must span more than four clusters, so cluster 1 and the stretch over clusters 2 and
    // 3 are all inside it.
    ASSERT_GT(data.size(), 4 * clusterBytes);
    ASSERT_EQ(file.ReadData(data.data(), data.size(), 0, static_cast<uint32_t>(data.size())), 0);
    std::vector<NtfsRun> runs;
    ASSERT_EQ(file.GetRuns(AttrData, L"", runs), 0);
    ASSERT_GE(runs.size(), 2u);
    // At least five clusters in the first data run keep clusters 0 to 4 contiguous, so fileStart
    // plus a byte offset is their volume position.
    ASSERT_GE(runs[1].Length, 5u) << "the file's first run holds its first clusters";

    // The bad sector is the second of the record's two: the first sector of it reads. Of another
    // record, the first.
    const uint64_t badMft = FieldPosition(m_disk, badRecord, 512);
    const uint64_t badHead = badRecord + 2;
    const uint64_t badHeadMft = FieldPosition(m_disk, badHead, 0);
    const uint64_t fileStart = static_cast<uint64_t>(runs[1].Delta) * clusterBytes;
    // One sector in cluster 1; every eighth sector of clusters 2 and 3 (the first of each cluster
    // and the fifth).
    std::vector<std::pair<uint64_t, uint64_t>> bad = {{badMft, badMft + 512}, {badHeadMft, badHeadMft + 512}};
    // Sector indexes relative to the file's start. With 8192-byte clusters, this is sector 18, and
    // the loop adds 32, 40, 48 and 56.
    std::set<uint64_t> badFileSectors = {(clusterBytes + 1024) / 512};
    for (uint64_t at = 2 * clusterBytes; at < 4 * clusterBytes; at += 8 * 512)
        badFileSectors.insert(at / 512);
    for (uint64_t sector : badFileSectors)
        bad.push_back({fileStart + sector * 512, fileStart + sector * 512 + 512});
    const std::filesystem::path copy = BuildScratchDir() / "ntfs-bad-sector.img";
    std::filesystem::copy_file(m_image, copy, std::filesystem::copy_options::overwrite_existing);
    // The byte ranges in bad are made unreadable on the copy. The object lives until the end of
    // the test, so every read below meets the same failing sectors.
    ondrevo::test::CFailingSectors failing(copy, bad);
    CLogicalDisk disk;
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = copy.wstring();
    ASSERT_EQ(disk.Open(source), 0);
    ASSERT_GT(disk.OpenMFTFile(), 0);
    std::vector<uint8_t> raw(disk.MftRecordSize);
    // A record whose first sector fails is not handed out; one whose second fails is, with zeros
    // there, which its parse takes as a sector that failed its check.
    std::vector<uint8_t> badHalf = whole[badRecord];
    std::fill(badHalf.begin() + 512, badHalf.end(), 0);
    // Both the cached path and the direct path must give the same results for every record.
    for (bool cached : {true, false}) {
        for (uint64_t i = 0; i < count; ++i) {
            const int result = disk.ReadMFTEntry(raw.data(), i, cached);
            // Only record 43, whose first sector fails, is refused. Record 41 is returned with its
            // second half as zeros, and every other record is returned whole.
            EXPECT_EQ(result != 0, i == badHead) << "record " << i << (cached ? " cached" : "");
            if (result == 0) {
                EXPECT_EQ(raw, i == badRecord ? badHalf : whole[i]) << "record " << i;
            }
        }
    }

    ASSERT_EQ(disk.ReadMFTEntry(raw.data(), plainRecord, false), 0);
    CMFTEntry damaged(&disk);
    ASSERT_EQ(damaged.Parse(raw.data(), plainRecord, false), 0);
    std::vector<uint8_t> read(data.size(), 0xAB);
    ASSERT_EQ(damaged.ReadData(read.data(), read.size(), 0, static_cast<uint32_t>(read.size())), 0);
    EXPECT_FALSE(damaged.LastReadComplete());
    uint64_t lost = 0;
    // Unread ranges are half-open [Start, End), so the lengths add up to 512 times the number of
    // bad file sectors.
    for (const UnreadableRun& run : damaged.LastReadUnread())
        lost += run.End - run.Start;
    EXPECT_EQ(lost, badFileSectors.size() * 512);
    // Bytes in the bad sectors are zero and every other byte matches the original, which shows the
    // good sectors of the same clusters were read.
    for (size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(read[i], badFileSectors.count(i / 512) ? 0 : data[i]) << "byte " << i;
    // A read that starts inside a cluster loses the same bytes.
    ASSERT_EQ(damaged.ReadData(read.data(), read.size(), 100, static_cast<uint32_t>(read.size() - 100)), 0);
    for (size_t i = 0; i + 100 < read.size(); ++i)
        ASSERT_EQ(read[i], badFileSectors.count((i + 100) / 512) ? 0 : data[i + 100]) << "byte " << i + 100;
}

// One unreadable sector of the root folder's first index block (bins-ntfs: its entries fill the
// first four of its eight sectors) costs only the names it touches: the update-sequence check skips
// that sector, the entries that lie wholly in the sectors read are listed (the walk finds the next
// entry after the lost sector), and a listing that lost names says so, in its result and in the log.
TEST(NtfsIndexBlocks, AnUnreadableSectorCostsOnlyTheNamesItHoldsAndSaysSo)
{
    const std::filesystem::path image = FixtureImage("bins-ntfs");
    if (image.empty())
        GTEST_SKIP() << "fixture image not built";
    const std::filesystem::path copy = BuildScratchDir() / "bins-ntfs-index-sector.img";
    std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path logPath = BuildScratchDir() / "bins-ntfs-index-sector.log";

    struct Listing
    {
        std::set<std::string> Names;
        bool Cut = false;
        std::string Log;
    };
    // The root's listing, with the block's sector (from its first) failing when one is given.
    uint64_t blockStart = 0;
    // Lists the root folder of the copy, with one sector of its first index block failing when a
    // number is given. The run without a number must come first: it is the one that sets
    // blockStart, which every later run uses.
    const auto list = [&](std::optional<uint64_t> sector) {
        Listing listing;
        // Failing sectors exist only for the duration of one listing, so each case starts from an
        // otherwise readable copy.
        std::optional<ondrevo::test::CFailingSectors> failing;
        if (sector)
            failing.emplace(copy, std::vector<std::pair<uint64_t, uint64_t>>{
                                      {blockStart + *sector * 512, blockStart + *sector * 512 + 512}});
        // Overwriting the log for each listing makes listing.Log hold only that listing's
        // messages.
        EXPECT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"),
                  0);
        CLogicalDisk disk;
        std::vector<uint8_t> raw;
        CMFTEntry root(&disk);
        if (OpenImage(copy, disk) && disk.OpenMFTFile() > 0) {
            raw.resize(disk.MftRecordSize);
            if (disk.ReadMFTEntry(raw.data(), 5, false) == 0 && root.Parse(raw.data(), 5, false) == 0) {
                std::vector<NtfsIndexEntry> entries;
                EXPECT_EQ(root.ListDirectory(entries, &listing.Cut), 0);
                for (const NtfsIndexEntry& entry : entries)
                    listing.Names.insert(ondrevo::WideToUtf8(entry.Name));
                std::vector<NtfsRun> runs;
                // On the first non-marker run of the root's $I30 index allocation, its Delta in
                // clusters becomes the byte offset of the first index block. Only the first such
                // run is used.
                if (!sector && root.GetRuns(AttrIndexAllocation, L"$I30", runs) == 0)
                    for (const NtfsRun& run : runs)
                        if (!run.IsMarker() && blockStart == 0)
                            blockStart =
                                static_cast<uint64_t>(run.Delta) * disk.SectorsPerCluster * disk.SectorSize;
            }
        }
        theLog.Close();
        listing.Log = FileBytes(logPath);
        return listing;
    };
    const Listing whole = list(std::nullopt);
    const std::set<std::string> names = {"$Recycle.Bin", "DOCS", "Documents and Settings", "Photos",
                                         "RECYCLER"};
    // The undamaged listing must give exactly these five names, uncut, and must have found the
    // index block.
    ASSERT_EQ(whole.Names, names);
    ASSERT_FALSE(whole.Cut);
    ASSERT_GT(blockStart, 0u);

    struct Case
    {
        uint64_t Sector;
        std::set<std::string> Names;
        bool Cut;
    };
    // Sectors are counted from the block's first. Sectors 4 to 7 hold no entries, so losing one
    // costs nothing and the listing is not marked as cut.
    const Case cases[] = {
        {0, {}, true}, // the block's header: nothing of it is known
        // holds "$Recycle.Bin": the walk goes on from the first entry that starts after it
        {1, {"DOCS", "Documents and Settings", "Photos", "RECYCLER"}, true},
        // holds "DOCS" and the start of the entry after it, which is lost with it
        {2, {"$Recycle.Bin", "Photos", "RECYCLER"}, true},
        {3, {"$Recycle.Bin", "DOCS"}, true}, // an entry runs into it, the last ones start in it
        {4, names, false},                   // past the last entry
        {7, names, false},                   // the last sector
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sector " + std::to_string(c.Sector));
        const Listing listing = list(c.Sector);
        EXPECT_EQ(listing.Names, c.Names) << listing.Log;
        EXPECT_EQ(listing.Cut, c.Cut);
        // The log message must appear exactly when the listing reports itself cut.
        EXPECT_EQ(
            listing.Log.find("Entry 0x5: sectors of the folder's index could not be read: its listing is "
                             "cut to the names in the sectors read") != std::string::npos,
            c.Cut)
            << listing.Log;
    }
}

// An image cut short inside a file: the clusters before its end read as ever, the rest are zeros,
// and the read says so.
TEST_F(NtfsImage, AFileOfAnImageCutShortReadsUpToTheEnd)
{
    const uint64_t clusterBytes = uint64_t(m_disk.SectorsPerCluster) * m_disk.SectorSize;
    const uint64_t record = FindRecord(m_disk, "/random.bin");
    CMFTEntry file(&m_disk);
    ASSERT_TRUE(Load(file, record));
    std::vector<uint8_t> data(file.GetDataSize());
    ASSERT_EQ(file.ReadData(data.data(), data.size(), 0, static_cast<uint32_t>(data.size())), 0);
    std::vector<NtfsRun> runs;
    ASSERT_EQ(file.GetRuns(AttrData, L"", runs), 0);
    ASSERT_GE(runs.size(), 2u);
    ASSERT_GE(runs[1].Length, 5u);
    // A copy of m_raw, sized to one record, to receive the record read from the truncated image.
    std::vector<uint8_t> raw = m_raw;

    const std::filesystem::path copy = BuildScratchDir() / "ntfs-cut-short.img";
    std::filesystem::copy_file(m_image, copy, std::filesystem::copy_options::overwrite_existing);
    // Only the file's first three clusters remain. With 4096-byte clusters, bytes 0 to 12287
    // survive.
    const uint64_t kept = 3 * clusterBytes;
    // Cutting the image right after those clusters depends on runs[1] holding at least five
    // clusters, so the kept ones are contiguous. It also depends on the file's record lying before
    // the cut, since it is read below.
    std::filesystem::resize_file(copy, static_cast<uint64_t>(runs[1].Delta) * clusterBytes + kept);
    CLogicalDisk disk;
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = copy.wstring();
    ASSERT_EQ(disk.Open(source), 0);
    ASSERT_GT(disk.OpenMFTFile(), 0);
    ASSERT_EQ(disk.ReadMFTEntry(raw.data(), record, false), 0);
    CMFTEntry cut(&disk);
    ASSERT_EQ(cut.Parse(raw.data(), record, false), 0);
    std::vector<uint8_t> read(data.size(), 0xAB);
    ASSERT_EQ(cut.ReadData(read.data(), read.size(), 0, static_cast<uint32_t>(read.size())), 0);
    EXPECT_FALSE(cut.LastReadComplete());
    // Everything after the cut forms one unread range, [kept, file size), and reads as zeros.
    ASSERT_EQ(cut.LastReadUnread().size(), 1u);
    EXPECT_EQ(cut.LastReadUnread()[0].Start, kept);
    EXPECT_EQ(cut.LastReadUnread()[0].End, data.size());
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + kept, data.begin()));
    EXPECT_TRUE(std::all_of(read.begin() + kept, read.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(NtfsImage, RecordNumbersPastTheMftAreRefused)
{
    // Past the count by one gives the specific MftEntryTooLarge. The count itself, one past the
    // last record, only has to fail in some way, and the last record must read.
    EXPECT_EQ(m_disk.ReadMFTEntry(m_raw.data(), m_disk.MftRecordCount + 1, true), MftEntryTooLarge);
    EXPECT_NE(m_disk.ReadMFTEntry(m_raw.data(), m_disk.MftRecordCount, true), 0);
    EXPECT_EQ(m_disk.ReadMFTEntry(m_raw.data(), m_disk.MftRecordCount - 1, true), 0);
}

TEST(NtfsImages, AnMftThatCannotBeOpenedCountsNoRecords)
{
    const std::filesystem::path image = FixtureImage("ntfs");
    if (image.empty())
        GTEST_SKIP() << "fixture image not built";
    std::ifstream in(image, std::ios::binary);
    // Reads the whole image into memory. Each case below patches its own copy of these bytes.
    const std::string original((std::istreambuf_iterator<char>(in)), {});
    // $MFT past the volume's end (the read fails) and at cluster 1 (no "FILE" record there): its
    // copy in $MFTMirr stands in, unless that is as damaged. The boot sector's copy in the last
    // sector is damaged alike, or the volume would be read by it.
    for (const uint64_t mftCluster : {uint64_t{0x7FFFFFFF}, uint64_t{1}}) {
        for (const bool mirrorToo : {false, true}) {
            std::string bytes = original;
            // The cluster field is changed both in the boot sector at offset 0 and in its copy in
            // the image's last 512 bytes.
            for (const size_t boot : {size_t{0}, bytes.size() - 512}) {
                for (int i = 0; i < 8; ++i) {
                    // Writes mftCluster little-endian into the 8 bytes at 0x30, the $MFT cluster.
                    // With mirrorToo, the $MFTMirr cluster at 0x38 gets the same value.
                    bytes[boot + 0x30 + i] = static_cast<char>(mftCluster >> (8 * i));
                    if (mirrorToo)
                        bytes[boot + 0x38 + i] = static_cast<char>(mftCluster >> (8 * i));
                }
            }
            const std::filesystem::path damaged = BuildScratchDir() / "ntfs-unopenable-mft.img";
            std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
            CLogicalDisk disk;
            ASSERT_TRUE(OpenImage(damaged, disk)) << mftCluster;
            // With the mirror intact the records still open through it. With both damaged, the
            // count is 0, yet the volume itself still opens as NTFS.
            if (mirrorToo)
                EXPECT_EQ(disk.OpenMFTFile(), 0) << mftCluster;
            else
                EXPECT_GT(disk.OpenMFTFile(), 0) << mftCluster;
            std::filesystem::remove(damaged);
        }
    }
}

TEST_F(NtfsImage, DataReaderSeesARecordsStream)
{
    uint64_t record = FindRecord(m_disk, "/compressed/text.txt");
    ASSERT_NE(record, 0u);
    CMFTEntry entry(&m_disk);
    ASSERT_TRUE(Load(entry, record));
    std::vector<uint8_t> expected(entry.GetDataSize());
    ASSERT_EQ(entry.ReadData(expected.data(), expected.size(), 0, static_cast<uint32_t>(expected.size())), 0);

    // The reader's working window is this 16384-byte buffer. Position 70000 lies past what one
    // window holds, so reading there needs another part of the stream.
    std::vector<uint8_t> window(16384);
    CDataReader reader;
    reader.OpenMFTEntry(m_disk, static_cast<uint32_t>(record), window.data(),
                        static_cast<uint32_t>(window.size()));
    // The view covers exactly the stream, so reading at expected.size() is past its end.
    reader.SetView(0, static_cast<uint32_t>(expected.size()), expected.size());
    for (uint64_t position : {uint64_t(0), uint64_t(70000), uint64_t(expected.size() - 4)})
        EXPECT_EQ(reader.ReadU32(position), ondrevo::LoadU32LE(&expected[position])) << position;
    // A read past the view gives 0xCC, and a record that cannot be read gives 0xCC in every byte.
    EXPECT_EQ(reader.ReadU8(expected.size()), 0xCC);

    CDataReader missing;
    missing.OpenMFTEntry(m_disk, 0x7FFFFFFF, window.data(), static_cast<uint32_t>(window.size()));
    missing.SetView(0, 100, 100);
    EXPECT_EQ(missing.ReadU32(0), 0xCCCCCCCCu);
}

TEST_F(NtfsImage, WrittenStreamGetsItsDataThenItsTimes)
{
    uint64_t record = FindRecord(m_disk, "/Non-resident text.txt");
    CMFTEntry entry(&m_disk);
    ASSERT_TRUE(Load(entry, record));
    std::filesystem::path out = BuildScratchDir() / "written.txt";
    // The old file is removed first, so the times and contents checked come from this write alone.
    std::filesystem::remove(out);
    int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(entry.WriteDataToFile(fd), 0);
    struct stat info
    {
    };
    // fstat runs before close, so the times read are those on the file right after
    // WriteDataToFile.
    ASSERT_EQ(::fstat(fd, &info), 0);
    ::close(fd);
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const ManifestEntry& row : m_rows)
        if (row.path == "/Non-resident text.txt") {
            EXPECT_EQ(Md5Hex(data.data(), data.size()), row.md5);
        }
    uint64_t modified = 0, accessed = 0;
    entry.GetTimes(&modified, nullptr, &accessed);
    // Converts Unix time to 100-nanosecond ticks since 1601, the unit GetTimes returns. Second 0
    // of 1970 becomes 116444736000000000.
    auto ticks = [](const timespec& t) {
        return static_cast<uint64_t>(t.tv_sec + 11644473600LL) * 10000000 +
               static_cast<uint64_t>(t.tv_nsec) / 100;
    };
    EXPECT_EQ(ticks(info.st_mtim), modified);
    EXPECT_EQ(ticks(info.st_atim), accessed);

    // A cancelled write stops before the next block: the file stays shorter than the stream.
    std::atomic<int32_t> cancel{1};
    fd = ::open(out.c_str(), O_RDWR | O_TRUNC);
    EXPECT_EQ(entry.WriteDataToFile(fd, &cancel), 0);
    EXPECT_EQ(::lseek(fd, 0, SEEK_END), 0);
    ::close(fd);
}

TEST(NtfsHugeSparseImage, FileLargerThan4GiBReadsAcrossTheBoundary)
{
    std::filesystem::path image = FixtureImage("ntfs-huge-sparse");
    if (image.empty())
        GTEST_SKIP() << "fixture image not built";
    CLogicalDisk disk;
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.wstring();
    ASSERT_EQ(disk.Open(source), 0);
    uint64_t record = FindRecord(disk, "/huge sparse.bin");
    ASSERT_NE(record, 0u);
    std::vector<uint8_t> raw(disk.MftRecordSize);
    CMFTEntry entry(&disk);
    ASSERT_EQ(disk.ReadMFTEntry(raw.data(), record, false), 0);
    ASSERT_EQ(entry.Parse(raw.data(), record, false), 0);
    ASSERT_EQ(entry.GetDataSize(), 5ull << 30);
    // The pieces written before, across and after 4 GiB, and holes between them.
    std::vector<uint8_t> block(3 * 4096);
    // Reads 12 KiB starting 8 KiB below 4 GiB. The first 4 KiB are a hole and read as zeros, and
    // data appears after it, around the 32-bit boundary.
    ASSERT_EQ(entry.ReadData(block.data(), block.size(), (4ull << 30) - 8192, 3 * 4096), 0);
    EXPECT_TRUE(std::all_of(block.begin(), block.begin() + 4096, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::any_of(block.begin() + 4096, block.end(), [](uint8_t b) { return b != 0; }));
    // The last 4 KiB of the 5 GiB stream must read, and the whole read must count as complete.
    ASSERT_EQ(entry.ReadData(block.data(), block.size(), (5ull << 30) - 4096, 4096), 0);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 7), "000000 ");
    EXPECT_TRUE(entry.LastReadComplete());
}

TEST(NtfsWindows10Disk, PartitionInDiskImageParses)
{
    ONDREVO_REQUIRE_TESTDATA();
    // The compressed disk image is unpacked to a plain file before opening.
    std::filesystem::path image =
        UnpackedGzip(TestDataDir() / "ntfs/windows10/ntfs-lastaccess.raw.gz", "ntfs-lastaccess.raw");
    ASSERT_FALSE(image.empty());
    CLogicalDisk disk;
    DiskSource source;
    // The partition starts at sector 128 and spans 518144 sectors of 512 bytes in the whole-disk
    // image. The folder path below names the image with "_128" appended.
    source.Kind = DiskSourceKind::PartitionInPhysicalDiskImage;
    source.ImagePath = image.wstring();
    source.StartSector = 128;
    source.Size = 518144ull * 512;
    ASSERT_EQ(disk.Open(source), 0);
    ASSERT_EQ(disk.GetFileSystem(), FileSystemKind::NTFS);
    uint64_t record = FindRecord(disk, "/test/1.txt");
    ASSERT_EQ(record, 43u);
    std::vector<uint8_t> raw(disk.MftRecordSize);
    CMFTEntry entry(&disk);
    ASSERT_EQ(disk.ReadMFTEntry(raw.data(), record, true), 0);
    ASSERT_EQ(entry.Parse(raw.data(), record, false), 0);
    EXPECT_EQ(entry.GetFileName(), L"1.txt");
    EXPECT_EQ(entry.GetParentRecord(), 39u);
    EXPECT_EQ(StreamMd5(entry, L""), "c62b841370723fc90677d08245b86da0");
    uint64_t modified = 0, created = 0, accessed = 0;
    ASSERT_EQ(entry.GetTimes(&modified, &created, &accessed), 0);
    // The file's times are expected in strict order: created, then modified, then accessed.
    EXPECT_LT(created, modified);
    EXPECT_LT(modified, accessed);
    std::wstring path;
    EXPECT_EQ(entry.GetFolderPath(39, path), 0);
    EXPECT_EQ(path, L"ntfs-lastaccess.raw_128:\\test\\");
}

// $MFT's data size set to 2^40 bytes with its runs unchanged, or its run list begun with a sparse run
// of 2^36 clusters: the records counted are those the runs hold on the volume, never more than the
// volume holds; an undamaged $MFT counts what its data size states.
TEST(MftRecordCount, IsWhatTheRunsHoldOnTheVolume)
{
    // A GTEST_SKIP inside the loop ends the whole test at the first missing image.
    for (const char* name : {"ntfs", "ntfs-mft-size", "ntfs-mft-sparse"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path image = FixtureImage(name);
        if (image.empty())
            GTEST_SKIP() << "fixture image missing";
        CLogicalDisk disk;
        ASSERT_TRUE(OpenImage(image, disk));
        // The result is not checked. The assertions below depend only on MftRecordCount and on the
        // parsed $MFT runs.
        disk.OpenMFTFile();
        auto& mft = dynamic_cast<CMFTEntry&>(*disk.MftEntry);
        uint64_t held = 0;
        // Sums only real, allocated runs: markers and runs with Delta 0, which are sparse, are
        // left out. Then converts clusters to records, e.g. 100 clusters of 4096 bytes with
        // 1024-byte records give 400.
        for (const NtfsRun& run : mft.GetDataRuns())
            if (!run.IsMarker() && run.Delta != 0)
                held += run.Length;
        held = held * disk.SectorsPerCluster * disk.SectorSize / disk.MftRecordSize;
        const uint64_t stated = mft.GetDataSize() / disk.MftRecordSize;
        // Every image, including the damaged ones, must count no more records than the volume's
        // size holds.
        EXPECT_LE(disk.MftRecordCount, disk.Size / disk.MftRecordSize);
        if (std::string(name) == "ntfs") {
            EXPECT_EQ(disk.MftRecordCount, stated);
        } else if (std::string(name) == "ntfs-mft-size") {
            EXPECT_EQ(stated, (1ull << 40) / disk.MftRecordSize);
            EXPECT_EQ(disk.MftRecordCount, held);
        }
    }
}

} // namespace
