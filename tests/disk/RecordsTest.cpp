/*
 * Checks small records: display names of file-system kinds, with the out-of-range value 9 named
 * "Unknown"; the defaults of a fresh FoundItem (no source, record or types); and the packing of
 * DOS date and time words into a 64-bit value.
 */
#include <gtest/gtest.h>

#include "disk/FoundItem.h"
#include "disk/LogicalDisk.h"

TEST(Records, FileSystemKindsHaveTheirDisplayNames)
{
    EXPECT_STREQ(FileSystemKindName(FileSystemKind::Unknown), "Unknown");
    EXPECT_STREQ(FileSystemKindName(FileSystemKind::FAT12), "FAT12");
    EXPECT_STREQ(FileSystemKindName(FileSystemKind::FAT16), "FAT16");
    EXPECT_STREQ(FileSystemKindName(FileSystemKind::FAT32), "FAT32");
    EXPECT_STREQ(FileSystemKindName(FileSystemKind::NTFS), "NTFS");
    EXPECT_STREQ(FileSystemKindName(FileSystemKind::CDFS), "CDFS");
    EXPECT_STREQ(FileSystemKindName(static_cast<FileSystemKind>(9)), "Unknown");
}

TEST(Records, FreshFoundItemHasNoSourceRecordOrTypes)
{
    const FoundItem item;
    EXPECT_EQ(item.SourceIndex, -1);
    EXPECT_EQ(item.MftRecord, 0u);
    EXPECT_EQ(item.TypeByName, nullptr);
    EXPECT_EQ(item.TypeByContent, nullptr);
    EXPECT_EQ(item.ChosenType, nullptr);
    EXPECT_TRUE(item.Name.empty() && item.FolderPath.empty() && item.Extension.empty());
}

TEST(Records, DosTimesKeepTheDateWordFirst)
{
    // The date word fills the low 16 bits and the time word the next 16, checked byte by byte in
    // little-endian order. The upper 32 bits stay zero.
    const uint64_t packed = PackDosDateTime(0x5A21, 0x8C3E);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(packed >> (8 * i));
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 0x5A21);
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), 0x8C3E);
    EXPECT_EQ(DosDateOf(packed), 0x5A21);
    EXPECT_EQ(DosTimeOf(packed), 0x8C3E);
    EXPECT_EQ(packed >> 32, 0u);
}
