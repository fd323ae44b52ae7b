// Deleted files that their volume holds only in part, found by the Fast Search and written by the
// undelete writer into a small tmpfs: a FAT file cut by the end of its volume keeps the bytes the
// volume holds, and an NTFS record whose stated size exceeds what its attribute holds gets only
// what the runs map and the initialised size vouch for, never zeros up to the stated size. Each is
// counted with the files that have unreadable parts, and the log says what was claimed and written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "ScopedTmpfs.h"
#include "engine/UndeleteWriter.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/Files.h"

namespace fs = std::filesystem;

using ondrevo::test::FileBytes;
using ondrevo::test::Md5OfBytes;

namespace {

class UndeleteWriterHeldLimitsTest : public PrivateEngineTest
{
protected:
    UndeleteWriterHeldLimitsTest() : PrivateEngineTest("held-limits")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(L"Determine files types", 0);
    }

    struct Written
    {
        int Result = 0;
        uint32_t Done = 0, WithHoles = 0, Failed = 0;
        std::vector<fs::path> Files;
        std::string Log;
    };

    // Undeletes the one item of the newest set named name into result.
    Written Undelete(const std::wstring& name, const fs::path& result)
    {
        for (const auto& entry : fs::directory_iterator(result))
            fs::remove_all(entry.path());
        m_settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
        const uint32_t count = SelectOnly(name);
        EXPECT_EQ(count, 1u) << ondrevo::WideToUtf8(name);
        const fs::path log = m_dir / "undelete.log";
        EXPECT_EQ(theLog.Open(log.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"", L"", L"", L""), 0);
        CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
        Written written;
        written.Result = writer.Run(nullptr, count, 0);
        theLog.Close();
        written.Done = writer.Progress.FilesDone;
        written.WithHoles = writer.Progress.FilesWithHoles;
        written.Failed = writer.Progress.FilesFailed;
        for (const auto& entry : fs::recursive_directory_iterator(result))
            if (entry.is_regular_file())
                written.Files.push_back(entry.path());
        written.Log = FileBytes(log);
        return written;
    }

    const FoundItem* Found(const std::wstring& name)
    {
        const auto set = m_resultSets.Newest();
        for (size_t i = 0; i < set->Count(); ++i)
            if (set->At(i).Name == name)
                return &set->At(i);
        return nullptr;
    }
};

struct HeldCase
{
    const char* image;
    FileSystemKind kind;
    const char* path; // the manifest's row
    const wchar_t* name;
    const char* logged; // what the item's log line says of where its data ends
};

} // namespace

TEST_F(UndeleteWriterHeldLimitsTest, WritesWhatTheVolumeHoldsAndCountsTheRestUnreadable)
{
    const HeldCase cases[] = {
        // A disk copy stopped inside the file: its first four clusters are on the copy.
        {"complete-fat32-cut", FileSystemKind::FAT32, "/PHOTO.JPG", L"_HOTO.JPG",
         "the volume ends after 2048 of its 3942 bytes, at its sector 1113; the rest is not on it"},
        // Five clusters at the volume's end, the rest of the fragmented file before them.
        {"fat16-end-fragment", FileSystemKind::FAT16, "/REPORT.TXT", L"_EPORT.TXT",
         "the volume ends after 10240 of its 40960 bytes, at its sector 32768; the rest is not on it"},
        {"ntfs-raised-sizes", FileSystemKind::NTFS, "/frag/fragmented deleted.bin", L"fragmented deleted.bin",
         "its record states 3221225472 bytes, more than its runs map (49152 bytes; 49152 allocated, 49152 "
         "initialised): 49152 bytes were written"},
        {"ntfs-raised-sizes", FileSystemKind::NTFS, "/deleted big.bin", L"deleted big.bin",
         "its record states 18446744069414604320 bytes, more than its runs map (20480 bytes; 20480 "
         "allocated, 20000 initialised): 20000 bytes were written"},
        {"ntfs-raised-sizes", FileSystemKind::NTFS, "/deleted small.txt", L"deleted small.txt",
         "its record states 3221225472 bytes, more than its attribute holds (120 bytes): 120 bytes were "
         "written"},
    };
    const fs::path result = m_dir / "result";
    // Zeros written up to a stated size would fill this, not the disk it lies on.
    const CScopedTmpfs small(result, "16m");
    ONDREVO_REQUIRE_MOUNT(small.IsMounted());
    std::string searched;
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " " + c.path);
        if (searched != c.image) {
            m_selection.SelectedLogicalDisks.clear();
            ASSERT_FALSE(SelectVolumeImage(c.image, c.kind).empty());
            ASSERT_NE(RunAndKeep(), nullptr);
            searched = c.image;
        }
        ondrevo::test::ManifestEntry row;
        for (const auto& entry : ondrevo::test::ReadManifest(c.image))
            if (entry.path == c.path)
                row = entry;
        ASSERT_EQ(row.path, c.path);
        const FoundItem* item = Found(c.name);
        ASSERT_NE(item, nullptr);
        // What the record states beyond what its runs map counts as lost.
        if (c.kind == FileSystemKind::NTFS && !row.HasTag("resident")) {
            EXPECT_EQ(item->Size, std::stoull(row.TagValue("stated")));
            EXPECT_TRUE(item->Status == RecoveryStatus::Poor || item->Status == RecoveryStatus::Overwritten)
                << static_cast<int>(item->Status);
        }

        const Written written = Undelete(c.name, result);
        const std::string held = row.TagValue("held-md5").empty() ? row.md5 : row.TagValue("held-md5");
        const uint64_t heldSize = row.TagValue("held").empty() ? row.size : std::stoull(row.TagValue("held"));
        const std::string counted = "undeleted " + std::to_string(written.Done) + ", with unreadable parts " +
                                    std::to_string(written.WithHoles) + ", failed " +
                                    std::to_string(written.Failed) + "\n" + written.Log;
        EXPECT_EQ(written.Files.size(), 1u) << counted;
        if (written.Files.size() == 1) {
            EXPECT_EQ(fs::file_size(written.Files[0]), heldSize) << counted;
            EXPECT_EQ(Md5OfBytes(FileBytes(written.Files[0])), held);
        }
        EXPECT_EQ(written.Result, UndeleteSomeWithHoles) << counted;
        EXPECT_EQ(written.Done, 0u);
        EXPECT_EQ(written.WithHoles, 1u);
        EXPECT_EQ(written.Failed, 0u);
        EXPECT_NE(written.Log.find(c.logged), std::string::npos) << written.Log;
    }
}

// A record that states a size none of its runs maps gets no file: all of it would be zeros.
TEST_F(UndeleteWriterHeldLimitsTest, AStreamNoRunMapsLeavesNoFile)
{
    const fs::path result = m_dir / "result";
    const CScopedTmpfs small(result, "16m");
    ONDREVO_REQUIRE_MOUNT(small.IsMounted());
    ASSERT_FALSE(SelectVolumeImage("ntfs-raised-sizes", FileSystemKind::NTFS).empty());
    ASSERT_NE(RunAndKeep(), nullptr);
    const Written written = Undelete(L"deleted with stream.txt", result);
    EXPECT_TRUE(written.Files.empty()) << written.Log;
    EXPECT_EQ(written.Result, UndeleteSomeFailed);
    EXPECT_EQ(written.Failed, 1u);
    EXPECT_NE(written.Log.find("Could not undelete \"ntfs-raised-sizes.img:\\deleted with stream.txt\": its "
                               "record states 5000 bytes, but no run maps any of them"),
              std::string::npos)
        << written.Log;
}

// An NTFS file cut by the end of a copy of its volume keeps its length, zeros standing for what the
// copy lacks (its runs say where each part belongs), counted as a FAT file cut so is, and the log
// says where the volume ends.
TEST_F(UndeleteWriterHeldLimitsTest, AnNtfsFileCutByTheVolumesEndSaysWhereItEnds)
{
    const fs::path result = m_dir / "result";
    const CScopedTmpfs small(result, "16m");
    ONDREVO_REQUIRE_MOUNT(small.IsMounted());
    const fs::path whole = ondrevo::test::FixtureImage("ntfs");
    ASSERT_FALSE(whole.empty());
    const fs::path cut = m_dir / "ntfs-cut.img";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, 3636 * 4096);
    SelectVolumePath(cut, FileSystemKind::NTFS);
    ASSERT_NE(RunAndKeep(), nullptr);
    const Written written = Undelete(L"fragmented deleted.bin", result);
    ASSERT_EQ(written.Files.size(), 1u) << written.Log;
    EXPECT_EQ(fs::file_size(written.Files[0]), 49152u);
    EXPECT_EQ(written.Result, UndeleteSomeWithHoles) << written.Log;
    EXPECT_EQ(written.WithHoles, 1u);
    EXPECT_NE(written.Log.find("its runs point past where the volume ends, at its sector 29088 of the "),
              std::string::npos)
        << written.Log;
}
