// INDX blocks of a folder's index read with sectors lost: every name that lies wholly in the sectors
// read is listed, and nothing else.
#include "filesystems/MFTEntry.h"

#include "NtfsRecordBuilder.h"
#include "foundation/ByteOrder.h"
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

using ondrevo::StoreU16LE;
using ondrevo::StoreU32LE;
using ondrevo::StoreU64LE;
using ondrevo::test::CNtfsRecordBuilder;

namespace {

constexpr size_t kBlockBytes = 4096;
constexpr size_t kSector = 512;
constexpr uint64_t kFolderRecord = 40;
constexpr uint64_t kFolderSequence = 7;
constexpr uint64_t kFolderReference = kFolderRecord | kFolderSequence << 48;

struct BlockEntry
{
    std::string Name;
    uint64_t Record;
    uint8_t Namespace;
    size_t Start = 0;
    size_t End = 0;
    // What a listing shows of it: not the system files, not a DOS name.
    bool Listed() const { return Record > 15 && Namespace != 2; }
};

// An index block of the folder holding entries, each placed after the one before (Start and End are
// set), with its fixups applied as NTFS writes them.
std::vector<uint8_t> BuildBlock(std::vector<BlockEntry>& entries)
{
    std::vector<uint8_t> block(kBlockBytes, 0);
    std::copy_n("INDX", 4, block.begin());
    const uint16_t usa = 0x28;
    const uint16_t usaCount = kBlockBytes / kSector + 1;
    StoreU16LE(&block[0x04], usa);
    StoreU16LE(&block[0x06], usaCount);
    StoreU32LE(&block[0x18], 0x28); // first entry at 0x40
    size_t at = 0x40;
    for (BlockEntry& entry : entries) {
        const std::u16string name(entry.Name.begin(), entry.Name.end());
        const size_t key = 0x42 + 2 * name.size();
        const size_t length = (0x10 + key + 7) & ~size_t(7);
        if (at + length + 0x10 > kBlockBytes) {
            ADD_FAILURE() << "the entries do not fit the block";
            break;
        }
        StoreU64LE(&block[at], entry.Record | uint64_t{1} << 48);
        StoreU16LE(&block[at + 0x08], static_cast<uint16_t>(length));
        StoreU16LE(&block[at + 0x0A], static_cast<uint16_t>(key));
        StoreU64LE(&block[at + 0x10], kFolderReference);
        StoreU64LE(&block[at + 0x40], 1000 + entry.Record);
        block[at + 0x50] = static_cast<uint8_t>(name.size());
        block[at + 0x51] = entry.Namespace;
        for (size_t i = 0; i < name.size(); ++i)
            StoreU16LE(&block[at + 0x52 + 2 * i], name[i]);
        entry.Start = at;
        entry.End = at + length;
        at += length;
    }
    StoreU16LE(&block[at + 0x08], 0x10); // the last entry, without a key
    StoreU16LE(&block[at + 0x0C], 0x02);
    at += 0x10;
    StoreU32LE(&block[0x1C], static_cast<uint32_t>(at - 0x18));
    StoreU32LE(&block[0x20], static_cast<uint32_t>(kBlockBytes - 0x18));
    const uint16_t check = 0x0042;
    StoreU16LE(&block[usa], check);
    for (size_t i = 1; i < usaCount; ++i) {
        std::copy_n(&block[i * kSector - 2], 2, &block[usa + 2 * i]);
        StoreU16LE(&block[i * kSector - 2], check);
    }
    return block;
}

std::vector<BlockEntry> FolderEntries()
{
    std::vector<BlockEntry> entries;
    // Names of many lengths, so that entries start and end at every kind of place in the sectors;
    // system files and DOS names among them, which the walk passes as it passes the others.
    for (uint64_t i = 0; i < 30; ++i) {
        std::string name = "file " + std::to_string(i) + std::string((i * 7) % 23, 'x') + ".txt";
        const uint8_t nameSpace = i % 9 == 4 ? 2 : i % 2;
        entries.push_back({name, i % 11 == 3 ? 3 + i / 11 : 64 + i, nameSpace});
    }
    return entries;
}

// The folder record the block belongs to: its number and sequence are the entries' parent.
void ParseFolder(CMFTEntry& folder)
{
    CNtfsRecordBuilder builder(1024, 3);
    builder.AddResident(AttrIndexRoot, std::vector<uint8_t>(0x20, 0), u"$I30");
    StoreU16LE(builder.Bytes() + 0x10, static_cast<uint16_t>(kFolderSequence));
    std::vector<uint8_t> record = builder.Build();
    ASSERT_EQ(folder.ParseBuffer(record.data(), record.size(), kFolderRecord, false), 0);
}

std::set<std::string> NamesOf(const std::vector<NtfsIndexEntry>& listed)
{
    std::set<std::string> names;
    for (const NtfsIndexEntry& entry : listed)
        names.insert(ondrevo::WideToUtf8(entry.Name));
    return names;
}

} // namespace

TEST(IndexBlock, LostSectorsCostOnlyTheNamesTheyTouch)
{
    CMFTEntry folder(nullptr);
    ParseFolder(folder);
    std::vector<BlockEntry> entries = FolderEntries();
    const std::vector<uint8_t> sound = BuildBlock(entries);
    ASSERT_GT(entries.back().End, 7 * kSector) << "the entries reach the block's last sector";

    std::set<std::string> all;
    for (const BlockEntry& entry : entries)
        if (entry.Listed())
            all.insert(entry.Name);
    {
        std::vector<uint8_t> block = sound;
        std::vector<NtfsIndexEntry> listed;
        bool cut = false;
        ASSERT_EQ(folder.ParseIndexBlock(block.data(), block.size(), listed, nullptr, &cut), 0);
        EXPECT_EQ(NamesOf(listed), all);
        EXPECT_FALSE(cut);
    }

    // Each sector lost in turn, and a few together; a lost sector reads as zeros.
    std::vector<std::set<size_t>> cases;
    for (size_t sector = 1; sector < kBlockBytes / kSector; ++sector)
        cases.push_back({sector});
    cases.push_back({2, 5});
    cases.push_back({3, 4});
    cases.push_back({1, 3, 5, 7});
    for (const std::set<size_t>& lostSectors : cases) {
        std::string label = "lost sectors";
        std::vector<UnreadableRun> unread;
        std::vector<uint8_t> block = sound;
        for (size_t sector : lostSectors) {
            label += " " + std::to_string(sector);
            unread.push_back({sector * kSector, (sector + 1) * kSector, EIO});
            std::fill_n(&block[sector * kSector], kSector, 0);
        }
        SCOPED_TRACE(label);
        std::set<std::string> expected;
        for (const BlockEntry& entry : entries) {
            const bool touched = std::any_of(lostSectors.begin(), lostSectors.end(), [&](size_t sector) {
                return entry.Start < (sector + 1) * kSector && sector * kSector < entry.End;
            });
            if (entry.Listed() && !touched)
                expected.insert(entry.Name);
        }
        std::vector<NtfsIndexEntry> listed;
        bool cut = false;
        ASSERT_EQ(folder.ParseIndexBlock(block.data(), block.size(), listed, &unread, &cut), 0);
        EXPECT_EQ(NamesOf(listed), expected);
        EXPECT_EQ(listed.size(), expected.size()) << "no name twice";
        EXPECT_TRUE(cut);
        for (const NtfsIndexEntry& entry : listed)
            EXPECT_EQ(entry.Size, 1000 + entry.RecordNumber) << ondrevo::WideToUtf8(entry.Name);
    }
}

// A sector whose update-sequence check fails (a rescue tool filled it with zeros) is taken as one
// that could not be read: the names wholly in the other sectors are listed, as with the sector
// failing. The first sector holds the header and the array: a failed check there leaves nothing to
// vouch for the block, and zeros there leave no block at all.
TEST(IndexBlock, ASectorThatFailsItsCheckCostsWhatALostSectorCosts)
{
    CMFTEntry folder(nullptr);
    ParseFolder(folder);
    std::vector<BlockEntry> entries = FolderEntries();
    const std::vector<uint8_t> sound = BuildBlock(entries);
    for (size_t sector = 1; sector < 8; ++sector) {
        SCOPED_TRACE("sector " + std::to_string(sector));
        std::vector<uint8_t> zeroed = sound;
        std::fill_n(&zeroed[sector * kSector], kSector, 0);
        std::vector<uint8_t> unreadable = zeroed;
        const std::vector<UnreadableRun> unread = {{sector * kSector, (sector + 1) * kSector, 5}};
        std::vector<NtfsIndexEntry> fromZeroed;
        std::vector<NtfsIndexEntry> fromUnreadable;
        bool cut = false;
        ASSERT_EQ(folder.ParseIndexBlock(zeroed.data(), zeroed.size(), fromZeroed, nullptr, &cut), 0);
        ASSERT_EQ(folder.ParseIndexBlock(unreadable.data(), unreadable.size(), fromUnreadable, &unread), 0);
        EXPECT_EQ(NamesOf(fromZeroed), NamesOf(fromUnreadable));
        EXPECT_EQ(fromZeroed.size(), fromUnreadable.size());
        EXPECT_FALSE(fromZeroed.empty());
        EXPECT_TRUE(cut) << "the entries reach every sector";
    }
    std::vector<uint8_t> firstZeroed = sound;
    std::fill_n(firstZeroed.begin(), kSector, 0);
    std::vector<uint8_t> firstTorn = sound;
    firstTorn[kSector - 1] ^= 0xFF;
    std::vector<NtfsIndexEntry> listed;
    EXPECT_EQ(folder.ParseIndexBlock(firstZeroed.data(), firstZeroed.size(), listed), -1);
    EXPECT_EQ(folder.ParseIndexBlock(firstTorn.data(), firstTorn.size(), listed), -2);
    EXPECT_TRUE(listed.empty());
}

// The walk is found again only at entries of this folder: entries whose key names another parent
// (a block of another folder's index, or bytes that only look like one) are not taken after a lost
// sector.
TEST(IndexBlock, AfterALostSectorOnlyEntriesOfThisFolderAreTaken)
{
    CMFTEntry folder(nullptr);
    ParseFolder(folder);
    for (const uint64_t parent : {kFolderRecord + 1, kFolderRecord | (kFolderSequence + 1) << 48}) {
        std::vector<BlockEntry> entries = FolderEntries();
        std::vector<uint8_t> block = BuildBlock(entries);
        // Every entry after sector 2 names another parent.
        for (const BlockEntry& entry : entries)
            if (entry.Start >= 3 * kSector)
                StoreU64LE(&block[entry.Start + 0x10], parent);
        std::fill_n(&block[2 * kSector], kSector, 0);
        const std::vector<UnreadableRun> unread = {{2 * kSector, 3 * kSector, EIO}};
        std::vector<NtfsIndexEntry> listed;
        bool cut = false;
        ASSERT_EQ(folder.ParseIndexBlock(block.data(), block.size(), listed, &unread, &cut), 0);
        EXPECT_TRUE(cut);
        for (const NtfsIndexEntry& entry : listed) {
            const auto placed = std::find_if(entries.begin(), entries.end(), [&](const BlockEntry& e) {
                return e.Name == ondrevo::WideToUtf8(entry.Name);
            });
            ASSERT_NE(placed, entries.end());
            EXPECT_LE(placed->End, 2 * kSector) << placed->Name;
        }
    }
}
