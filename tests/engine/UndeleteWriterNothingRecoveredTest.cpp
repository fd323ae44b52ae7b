// Deleted FAT files whose entries name a first cluster that holds nothing of them, found by the Fast
// Search and written by the undelete writer: a file that got nothing from its disk is counted
// failed and leaves no file behind; one whose clusters run past the volume's end keeps what the
// volume holds of it, counted with the files that have unreadable parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "PrivateEngineTest.h"
#include "engine/UndeleteWriter.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/Files.h"

namespace fs = std::filesystem;

using ondrevo::test::FileBytes;
using ondrevo::test::Md5OfBytes;

namespace {

class UndeleteWriterNothingRecoveredTest : public PrivateEngineTest
{
protected:
    UndeleteWriterNothingRecoveredTest() : PrivateEngineTest("nothing-recovered")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(L"Determine files types", 0);
    }
};

} // namespace

TEST_F(UndeleteWriterNothingRecoveredTest, FilesThatGotNothingFromTheirClustersLeaveNoFile)
{
    ASSERT_FALSE(SelectVolumeImage("fat16-first-cluster", FileSystemKind::FAT16).empty());
    const auto set = RunAndKeep();
    ASSERT_NE(set, nullptr);
    std::map<std::wstring, RecoveryStatus> listed;
    for (size_t i = 0; i < set->Count(); ++i) {
        FoundItem& item = set->At(i);
        item.Selected = !item.IsFolder;
        listed[item.Name] = item.Status;
    }
    std::wstring names;
    for (const auto& [name, status] : listed)
        names += name + L" ";
    ASSERT_EQ(listed.size(), 5u) << ondrevo::WideToUtf8(names);
    // The rating takes a first cluster of 0 for a file whose clusters are all still free.
    EXPECT_EQ(listed[L"_ERO.BIN"], RecoveryStatus::VeryGood);
    // The Fast Search leaves out an empty deleted file and one whose first cluster lies past the
    // FAT; the writer gets them as another search's items, as their entries say.
    for (const auto& [name, cluster, size] :
         {std::tuple{L"_MPTY.TXT", 0u, 0u}, {L"_ASTFAT.BIN", 0xFFF0u, 3000u}}) {
        FoundItem item = set->At(0);
        item.Name = name;
        item.FirstCluster = cluster;
        item.Size = size;
        set->Append(item);
    }

    const fs::path result = m_dir / "result";
    fs::create_directories(result);
    m_settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
    const fs::path log = m_dir / "undelete.log";
    ASSERT_EQ(theLog.Open(log.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"", L"", L"", L""), 0);
    CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
    const int rc = writer.Run(nullptr, 7, 0);
    theLog.Close();
    const std::string logText = FileBytes(log);

    EXPECT_EQ(rc, UndeleteSomeFailed);
    EXPECT_EQ(writer.Progress.FilesDone.load(), 2u) << logText;
    EXPECT_EQ(writer.Progress.FilesFailed.load(), 4u) << logText;
    EXPECT_EQ(writer.Progress.FilesWithHoles.load(), 1u) << logText;
    const fs::path folder = result / "OVQ_UNDELETED" / "fat16-first-cluster.img";
    struct Case
    {
        const char* name;
        bool kept;
        uint64_t size;
    } cases[] = {
        {"_OOD.TXT", true, 3000},  // untouched
        {"_MPTY.TXT", true, 0},    // empty, and written whole
        {"_ERO.BIN", false, 0},    // first cluster 0
        {"_NE.BIN", false, 0},     // cluster 1 has no data: the first read fails
        {"_ODATA.BIN", false, 0},  // counted by the FAT, past the data area: the first read fails
        {"_ASTFAT.BIN", false, 0}, // past the FAT
        {"_HORT.BIN", true, 512},  // the last data cluster: one cluster read, then the volume ends
    };
    for (const Case& c : cases) {
        const fs::path path = folder / c.name;
        EXPECT_EQ(fs::exists(path), c.kept) << c.name << "\n" << logText;
        if (c.kept && fs::exists(path)) {
            EXPECT_EQ(fs::file_size(path), c.size) << c.name;
        }
    }
    EXPECT_EQ(Md5OfBytes(FileBytes(folder / "_OOD.TXT")), "04a47a408b83783e407331bd4c861ef9");
    EXPECT_NE(
        logText.find("Could not undelete \"fat16-first-cluster.img:\\_ERO.BIN\": its clusters could not be "
                     "read (rc = 4). The file \"OVQ_UNDELETED/fat16-first-cluster.img/_ERO.BIN\" held "
                     "nothing recovered and was removed"),
        std::string::npos)
        << logText;
}
