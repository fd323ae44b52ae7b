/*
 * Tests that CMFTEntry parses MFT records, both from a sample $MFT read from test data and from
 * records made with CNtfsRecordBuilder, often patched before or after Build to damage one field.
 * Each test parses a buffer with ParseBuffer(bytes, size, record number, flag) and then asks the
 * same entry for names, parents, flags, times, streams, runs or sizes, or checks only the result
 * code. Bytes changed after Build sit in the record as written, so a flipped block end is a check
 * value that no longer matches the update sequence array. Passing true as the flag makes
 * ParseBuffer skip a resident attribute list that would otherwise fail.
 */
#include "filesystems/MFTEntry.h"

#include "NtfsRecordBuilder.h"
#include "disk/LogicalDisk.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using ondrevo::test::CNtfsRecordBuilder;

namespace {

// Reads the whole sample as bytes; a missing file gives a short or empty vector, which the size
// assertion below catches.
std::vector<uint8_t> ReadSample(const char* name)
{
    std::ifstream in(ondrevo::test::TestDataDir() / "ntfs/structures" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MFTEntryParse, WindowsMftRecordsGiveTheirNamesParentsAndFlags)
{
    ONDREVO_REQUIRE_TESTDATA();
    auto mft = ReadSample("mft_metadata_file.1");
    ASSERT_EQ(mft.size(), 256u * 1024);
    CMFTEntry entry(nullptr);
    // Record n starts at n * 1024 in the sample, so record 40 starts at byte 40960 of the 262144;
    // the one entry is parsed again for each record, and each parse replaces what it reports.
    auto parse = [&](uint64_t number) { return entry.ParseBuffer(&mft[number * 1024], 1024, number, false); };

    // Each of these records has the root, record 5, as its parent, and the root names itself as
    // its own parent.
    const std::pair<uint64_t, const wchar_t*> system[] = {{0, L"$MFT"}, {5, L"."}, {11, L"$Extend"}};
    for (auto [number, name] : system) {
        ASSERT_EQ(parse(number), 0) << number;
        EXPECT_EQ(entry.GetFileName(), name);
        EXPECT_EQ(entry.GetParentRecord(), 5u);
        EXPECT_FALSE(entry.IsDeleted());
    }
    ASSERT_EQ(parse(5), 0);
    EXPECT_TRUE(entry.IsDirectory());
    ASSERT_EQ(parse(40), 0);
    EXPECT_EQ(entry.GetFileName(), L"My long, very long file name, so very long");
    EXPECT_FALSE(entry.IsDirectory());

    ASSERT_EQ(parse(39), 0);
    uint64_t modified = 0, created = 0, accessed = 0;
    // GetTimes returns 0 when the record has the times to give; a record without standard
    // information gives -1, as the folder test further down shows.
    EXPECT_EQ(entry.GetTimes(&modified, &created, &accessed), 0);
    EXPECT_EQ(modified, 0x1d5a034448f4e5cu);
    EXPECT_EQ(created, 0x1d5a13072b08b65u);
    EXPECT_EQ(accessed, 0x1d5a13072b08b65u);
    EXPECT_EQ(entry.GetParentRecord(), 37u);
    EXPECT_EQ(entry.GetDataSize(), 18652u);

    // A file with a named stream lists it and reads its resident bytes.
    ASSERT_EQ(parse(49), 0);
    // Only the named stream is listed; ReadStream takes the name, the buffer, its size, the offset
    // and the count, and reads the value straight from the record.
    ASSERT_EQ(entry.StreamNames(), std::vector<std::wstring>{L"myads"});
    EXPECT_EQ(entry.GetStreamSize(L"myads"), 14u);
    uint8_t ads[14];
    ASSERT_EQ(entry.ReadStream(L"myads", ads, sizeof ads, 0, 14), 0);
    EXPECT_EQ(std::string(ads, ads + 14), "My file ADS \r\n");

    // Two names (hard link): the first Win32/POSIX name, the parent of the last $FILE_NAME.
    ASSERT_EQ(parse(38), 0);
    EXPECT_EQ(entry.GetFileName(), L"file_hardlink1");
    EXPECT_EQ(entry.GetParentRecord(), 37u);

    // A record marked not in use still parses; the deletion shows only in IsDeleted.
    EXPECT_EQ(parse(33), 0);
    EXPECT_TRUE(entry.IsDeleted());
    // An all-zero record has no FILE magic, the same -1 as the damaged magic below.
    EXPECT_EQ(parse(16), -1); // zeroed
}

TEST(MFTEntryParse, ResultCodesOfDamagedRecords)
{
    CNtfsRecordBuilder good;
    good.AddResident(AttrFileName, CNtfsRecordBuilder::FileName(u"a.txt", 1));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> record;
        int expected;
    };
    std::vector<Case> cases;
    cases.push_back({"good", good.Build(), 0});
    auto noMagic = good.Build();
    noMagic[0] = 'X';
    cases.push_back({"no FILE magic", noMagic, -1});
    // A block whose check fails is taken as one that could not be read: a record whose attributes
    // end before it loses nothing, one whose attributes run into it is not believed.
    auto mismatch = good.Build();
    // Byte 1022 is in the last two bytes of the second 512-byte block, where the check value sits
    // once Build has applied fixups.
    mismatch[1022] ^= 0xFF;
    cases.push_back({"check value differs in the second block, past the attributes", mismatch, 0});
    CNtfsRecordBuilder long_;
    long_.AddResident(AttrFileName, CNtfsRecordBuilder::FileName(u"a.txt", 1));
    // 600 resident bytes carry the attributes past byte 512 into the second block, so the same
    // flip now lies under an attribute and the record is refused.
    long_.AddResident(AttrData, std::vector<uint8_t>(600, 'x'));
    auto mismatchInside = long_.Build();
    mismatchInside[1022] ^= 0xFF;
    cases.push_back({"check value differs in the second block, under an attribute", mismatchInside, -3});
    auto firstMismatch = good.Build();
    // The first block holds the header, so a bad check value there fails the record whatever the
    // attributes cover.
    firstMismatch[510] ^= 0xFF;
    cases.push_back({"check value differs in the first block", firstMismatch, -3});
    auto arrayOutside = good.Build();
    // The update sequence array of a 1024-byte record holds 3 words, 6 bytes, so at offset 1020 it
    // would end at 1026, past the record.
    ondrevo::StoreU16LE(&arrayOutside[0x04], 1020);
    cases.push_back({"update sequence past the record", arrayOutside, -3});
    auto firstOutside = good.Build();
    // Offset 0x14 gives the first attribute; 1100 lies past the 1024 bytes.
    ondrevo::StoreU16LE(&firstOutside[0x14], 1100);
    cases.push_back({"first attribute outside", firstOutside, -4});
    for (const Case& c : cases) {
        // A fresh entry for each case, so no state is left from the one before.
        CMFTEntry entry(nullptr);
        EXPECT_EQ(entry.ParseBuffer(c.record.data(), c.record.size(), 40, false), c.expected) << c.what;
    }
}

TEST(MFTEntryParse, FixupsRepairEveryBlockOfTheRecord)
{
    CNtfsRecordBuilder builder;
    // These are the last two bytes of each block; Build moves them into the array and writes the
    // check value 0x0BAD in their place.
    builder.Bytes()[510] = 0x12;
    builder.Bytes()[511] = 0x34;
    builder.Bytes()[1022] = 0x56;
    builder.Bytes()[1023] = 0x78;
    auto record = builder.Build(0x0BAD);
    // The check value is stored little-endian, so its low byte 0xAD lands at 510.
    EXPECT_EQ(record[510], 0xAD);
    ASSERT_EQ(CMFTEntry::ApplyFixups(record.data(), record.size()), 0);
    EXPECT_EQ(record[510], 0x12);
    EXPECT_EQ(record[511], 0x34);
    EXPECT_EQ(record[1022], 0x56);
    EXPECT_EQ(record[1023], 0x78);
}

TEST(MFTEntryParse, NamesPreferWin32OverDosAndAreCutToTheBuffer)
{
    CNtfsRecordBuilder builder;
    // The DOS name comes first and the Win32 name second, both under parent 77, so choosing the
    // Win32 name does not rest on its order.
    builder.AddResident(AttrFileName, CNtfsRecordBuilder::FileName(u"LONGNA~1.TXT", 2, 77));
    builder.AddResident(AttrFileName, CNtfsRecordBuilder::FileName(u"long name.txt", 1, 77));
    auto record = builder.Build();
    CMFTEntry entry(nullptr);
    ASSERT_EQ(entry.ParseBuffer(record.data(), record.size(), 40, false), 0);
    EXPECT_EQ(entry.GetFileName(), L"long name.txt");
    wchar_t cut[5];
    // A buffer of 5 takes four characters and the terminator.
    entry.GetFileName(cut, 5);
    EXPECT_EQ(std::wstring(cut), L"long");
    EXPECT_EQ(entry.GetParentRecord(), 77u);

    // Only a DOS name: it is taken.
    CNtfsRecordBuilder dosOnly;
    dosOnly.AddResident(AttrFileName, CNtfsRecordBuilder::FileName(u"A~1", 2));
    record = dosOnly.Build();
    ASSERT_EQ(entry.ParseBuffer(record.data(), record.size(), 40, false), 0);
    EXPECT_EQ(entry.GetFileName(), L"A~1");

    // A surrogate pair becomes one character; a lone surrogate is kept.
    CNtfsRecordBuilder wide;
    // 0xD83D followed by 0xDE00 is a high/low pair that joins into U+1F600; 0xDC00 has no high
    // half before it and passes through unchanged.
    wide.AddResident(AttrFileName,
                     CNtfsRecordBuilder::FileName(std::u16string{u'x', 0xD83D, 0xDE00, 0xDC00}, 1));
    record = wide.Build();
    ASSERT_EQ(entry.ParseBuffer(record.data(), record.size(), 40, false), 0);
    EXPECT_EQ(entry.GetFileName(), (std::wstring{L'x', wchar_t(0x1F600), wchar_t(0xDC00)}));
}

TEST(MFTEntryParse, DeletedAndFolderTestsReadTheirOwnFields)
{
    // Flags 0 leave out both the in-use and the directory bits, so IsDirectory must come from the
    // $I30 index root rather than the header.
    CNtfsRecordBuilder folder(1024, 0); // not in use, and no directory flag in the header
    folder.AddResident(AttrIndexRoot, std::vector<uint8_t>(0x20, 0), u"$I30");
    auto record = folder.Build();
    CMFTEntry entry(nullptr);
    ASSERT_EQ(entry.ParseBuffer(record.data(), record.size(), 40, false), 0);
    EXPECT_TRUE(entry.IsDeleted());
    EXPECT_TRUE(entry.IsDirectory());
    EXPECT_EQ(entry.IsCompressed(), 0);
    // The record holds no standard information, so there are no times to give.
    EXPECT_EQ(entry.GetTimes(nullptr, nullptr, nullptr), -1);

    CNtfsRecordBuilder inUse;
    auto raw = inUse.Build();
    // IsDeletedRecord reads the raw header without a parse; the default builder marks the record
    // in use.
    EXPECT_FALSE(entry.IsDeletedRecord(raw.data(), raw.size()));
}

TEST(MFTEntryParse, DamagedAttributeFieldsNeitherLoopNorReadOutside)
{
    // Attribute lengths that stop, wrap or point outside; value offsets past the record.
    for (uint32_t length : {0u, 8u, 0xFFFFFFF0u, 0x7FFFFFFFu}) {
        CNtfsRecordBuilder builder;
        size_t at =
            builder.AddResident(AttrStandardInformation, CNtfsRecordBuilder::StandardInformation(1, 2, 3));
        builder.AddResident(AttrFileName, CNtfsRecordBuilder::FileName(u"x", 1));
        ondrevo::StoreU32LE(builder.Bytes() + at + 4, length);
        ondrevo::StoreU16LE(builder.Bytes() + at + 0x14, 0xFFF0);
        auto record = builder.Build();
        CMFTEntry entry(nullptr);
        ASSERT_EQ(entry.ParseBuffer(record.data(), record.size(), 40, false), 0) << length;
        uint64_t modified = 0;
        EXPECT_EQ(entry.GetTimes(&modified, nullptr, nullptr), 0);
        EXPECT_EQ(modified, 0xCCCCCCCCCCCCCCCCu) << "bytes past the record read as filler";
        // The walk stops at or after the damaged attribute, so no more than the two attributes
        // that were written are kept.
        EXPECT_LE(entry.Attributes().size(), 2u);
    }
}

TEST(MFTEntryParse, ResidentAttributeListOutOfPlaceFails)
{
    struct Case
    {
        uint16_t valueOffset;
        uint32_t valueLength;
        int expected;
    };
    // A value offset of 0 lies inside the attribute's own header and 600 lies past the attribute,
    // both -7; a length of 2000 runs past the record, -8; offset 0x18 with length 0x20 fits and
    // parses.
    for (const Case& c : {Case{0, 8, -7}, Case{600, 8, -7}, Case{0x18, 2000, -8}, Case{0x18, 0x20, 0}}) {
        CNtfsRecordBuilder builder;
        size_t at = builder.AddResident(AttrAttributeList, std::vector<uint8_t>(0x20, 0));
        ondrevo::StoreU16LE(builder.Bytes() + at + 0x14, c.valueOffset);
        ondrevo::StoreU32LE(builder.Bytes() + at + 0x10, c.valueLength);
        auto record = builder.Build();
        CMFTEntry entry(nullptr);
        EXPECT_EQ(entry.ParseBuffer(record.data(), record.size(), 40, false), c.expected) << c.valueOffset;
        EXPECT_EQ(entry.ParseBuffer(record.data(), record.size(), 40, true), 0) << "list skipped";
    }
}

TEST(MFTEntryParse, ParsingMftsOwnRecordLeavesTheDisksRecordCountAlone)
{
    // Record 0 with an attribute list and a $DATA of 64 records, met again by a scan of a volume
    // whose count was set when $MFT was opened.
    CNtfsRecordBuilder builder;
    // Run byte 0x11 gives a one-byte length and a one-byte offset: 0x40 = 64 clusters starting at
    // cluster 0x10.
    builder.AddResident(AttrAttributeList, std::vector<uint8_t>(0x20, 0));
    builder.AddNonResident(AttrData, {0x11, 0x40, 0x10}, 64 * 1024, 64 * 1024);
    auto record = builder.Build();
    CLogicalDisk disk;
    disk.MftRecordSize = 1024;
    disk.MftRecordCount = 7;
    CMFTEntry entry(&disk);
    // Record number 0 is $MFT itself, which is the case where the disk's count could be touched.
    ASSERT_EQ(entry.ParseBuffer(record.data(), record.size(), 0, false), 0);
    // 64 * 1024 bytes of $DATA divided by the disk's 1024-byte records gives 64.
    EXPECT_EQ(entry.MftRecordCountFromSizes(), 64u);
    EXPECT_EQ(disk.MftRecordCount, 7u);
}

TEST(MFTEntryParse, RunListsDecodeSignedDeltasSparseRunsAndSkipOversizedFields)
{
    // 0x21: 16 clusters at +0x100; 0x91 (offset field of 9 bytes) skipped; 0x01: sparse 4 clusters;
    // 0x11: 2 clusters at -0x10; no terminator before the attribute ends.
    std::vector<uint8_t> runs = {0x21, 0x10, 0x00, 0x01, 0x91, 0x07, 0x01, 0x04, 0x11, 0x02, 0xF0};
    CNtfsRecordBuilder builder;
    // 16 + 4 + 2 = 22 clusters of 4096 bytes, so the attribute's sizes match the runs.
    builder.AddNonResident(AttrData, runs, 22 * 4096, 22 * 4096);
    auto record = builder.Build();
    CMFTEntry entry(nullptr);
    ASSERT_EQ(entry.ParseBuffer(record.data(), record.size(), 40, false), 0);
    std::vector<NtfsRun> decoded;
    ASSERT_EQ(entry.GetRuns(AttrData, L"", decoded), 0);
    std::vector<std::pair<uint64_t, int64_t>> got;
    for (const NtfsRun& run : decoded)
        got.emplace_back(run.Length, run.Delta);
    std::vector<std::pair<uint64_t, int64_t>> want = {{0, -1}, {16, 0x100}, {4, 0}, {2, -0x10}};
    // Bytes past the run list up to the attribute's end are zero here, so the list ends there.
    EXPECT_EQ(got, want);
    // The first cluster is the first run's target, 0x100, not the cluster where the sparse run
    // sits.
    EXPECT_EQ(entry.GetFirstCluster(), 0x100u);
}

} // namespace

namespace {

TEST(MFTEntryParse, ResidentStreamReadsItsValueEvenAfterItsRunsWereAsked)
{
    std::vector<uint8_t> value(100);
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<uint8_t>(i + 1);
    CNtfsRecordBuilder builder;
    builder.AddResident(AttrData, value);
    auto record = builder.Build();
    CMFTEntry entry(nullptr);
    ASSERT_EQ(entry.ParseBuffer(record.data(), record.size(), 40, false), 0);
    // A resident value has no runs, so the first cluster reads as 0.
    EXPECT_TRUE(entry.GetDataRuns().empty());
    EXPECT_EQ(entry.GetFirstCluster(), 0u);
    std::vector<uint8_t> out(101);
    // ReadData takes the buffer, its size, the offset and the count; reading 101 bytes from a
    // 100-byte value gives -2, and a count larger than the buffer gives -1.
    EXPECT_EQ(entry.ReadData(out.data(), out.size(), 0, 100), 0);
    EXPECT_TRUE(std::equal(value.begin(), value.end(), out.begin()));
    EXPECT_EQ(entry.ReadData(out.data(), out.size(), 0, 101), -2);
    EXPECT_EQ(entry.ReadData(out.data(), 10, 0, 11), -1);
    EXPECT_EQ(entry.ReadData(out.data(), out.size(), 60, 40), 0);
    // value[i] holds i + 1, so reading from offset 60 puts 61 first.
    EXPECT_EQ(out[0], 61);
}

} // namespace

namespace {

// A resident value whose length runs past its record holds only the bytes the record holds: its
// size, its reads and what a writer copies end with the record, whatever the length claims.
TEST(MFTEntryParse, ResidentValueClaimingMoreThanItsRecordEndsWithTheRecord)
{
    std::vector<uint8_t> value(100, 0x41);
    for (uint32_t claimed : {0xFFFFFFF0u, 0x80000000u, 2000u}) {
        CNtfsRecordBuilder builder;
        builder.AddResident(AttrFileName, CNtfsRecordBuilder::FileName(u"big.txt", 1));
        const size_t at = builder.AddResident(AttrData, value);
        // Offset 0x10 of a resident attribute holds the value's length; each claim is far larger
        // than the record.
        ondrevo::StoreU32LE(builder.Bytes() + at + 0x10, claimed);
        auto record = builder.Build();
        const uint64_t valueStart = at + 0x18;
        // The value starts 0x18 into its attribute, so held is the distance from there to the
        // record's end.
        const uint64_t held = record.size() - valueStart;
        CMFTEntry entry(nullptr);
        ASSERT_EQ(entry.ParseBuffer(record.data(), record.size(), 40, false), 0) << claimed;
        EXPECT_EQ(entry.GetDataSize(), held) << claimed;
        uint64_t initialized = 0, allocated = 0;
        EXPECT_EQ(entry.GetStreamSizes(AttrData, L"", &initialized, &allocated), held);
        EXPECT_EQ(initialized, held);
        EXPECT_EQ(allocated, held);
        std::vector<uint8_t> out(held + 1, 0xEE);
        ASSERT_EQ(entry.ReadData(out.data(), out.size(), 0, static_cast<uint32_t>(held)), 0) << claimed;
        EXPECT_TRUE(entry.LastReadComplete());
        EXPECT_TRUE(std::equal(value.begin(), value.end(), out.begin()));
        auto repaired = record;
        ASSERT_EQ(CMFTEntry::ApplyFixups(repaired.data(), repaired.size()), 0);
        // The read must match the record after its fixups, so the block ends carry their real
        // bytes and not the check values.
        EXPECT_TRUE(
            std::equal(repaired.begin() + static_cast<ptrdiff_t>(valueStart), repaired.end(), out.begin()))
            << "the rest of the record";
        // Reading one byte past what the record holds fails, as for any resident value read past
        // its end.
        EXPECT_EQ(entry.ReadData(out.data(), out.size(), 0, static_cast<uint32_t>(held + 1)), -2);
    }
}

} // namespace
