// Every search of a volume names its items below the volume ("ntfs.img:\..."), whichever method
// found them: the Complete Search's deleted files carry the paths the Fast Search gives them, and
// its undelete writes them below the volume's own folder of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "engine/UndeleteWriter.h"
#include "engine/complete/CompleteSearchTypes.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"

namespace fs = std::filesystem;

namespace {

// One fixture image by name (without ".img") and the file system it is searched as.
struct VolumeCase
{
    const char* image;
    FileSystemKind kind;
};

std::string Text(const std::wstring& text)
{
    return ondrevo::WideToUtf8(text);
}

// Each instance runs against one VolumeCase listed in the instantiation below.
class VolumePathsTest : public PrivateEngineTest, public ::testing::WithParamInterface<VolumeCase>
{
protected:
    VolumePathsTest() : PrivateEngineTest("volume-paths")
    {
        // Turned off so that deleted files whose clusters were reused are still listed and can be
        // compared.
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
    }

    // The run's result set after a search of the case's image by method.
    std::shared_ptr<ResultSet> Search(SearchMethod method)
    {
        // Cleared so each search covers only the case's image and not disks chosen by an earlier
        // search.
        m_selection.SelectedLogicalDisks.clear();
        m_selection.CurrentSearchMethod = method;
        // An empty result means the fixture image is missing; callers skip the test on the null
        // that follows.
        if (SelectVolumeImage(GetParam().image, GetParam().kind).empty())
            return nullptr;
        return RunAndKeep();
    }

    // "<folder path><name>" of every deleted file in set outside "[Lost Files]".
    static std::set<std::wstring> DeletedFilePaths(const ResultSet& set)
    {
        std::set<std::wstring> paths;
        for (size_t i = 0; i < set.Count(); ++i) {
            const FoundItem& item = set.At(i);
            const std::wstring path = item.FolderPath + item.Name;
            // Paths containing the lost-files folder are left out, so only deleted files with real
            // folder paths are compared.
            if (item.Deleted && !item.IsFolder && path.find(LostFilesFolderName) == std::wstring::npos)
                paths.insert(path);
        }
        return paths;
    }
};

TEST_P(VolumePathsTest, EveryItemLiesBelowItsVolumeAndTheCompleteSearchKeepsTheFastSearchsPaths)
{
    // The prefix every item's folder must begin with, such as "ntfs.img:\".
    const std::wstring volume = ondrevo::Utf8ToWide(GetParam().image) + L".img:\\";
    const auto fast = Search(SearchMethod::Fast);
    if (!fast)
        GTEST_SKIP() << "fixture image missing";
    const auto complete = Search(SearchMethod::Complete);
    ASSERT_NE(complete, nullptr);

    // Both searches must put every item below the volume, files and folders alike.
    for (const auto* set : {fast.get(), complete.get()}) {
        ASSERT_GT(set->Count(), 0u);
        for (size_t i = 0; i < set->Count(); ++i) {
            const FoundItem& item = set->At(i);
            EXPECT_TRUE(item.FolderPath.Text().starts_with(volume))
                << "'" << Text(item.FolderPath) << "' + '" << Text(item.Name) << "' lies outside "
                << Text(volume);
        }
    }
    const std::set<std::wstring> fastPaths = DeletedFilePaths(*fast);
    const std::set<std::wstring> completePaths = DeletedFilePaths(*complete);
    ASSERT_FALSE(fastPaths.empty());
    // The Complete Search may list more deleted files, but every one the Fast Search lists must
    // appear under the same path.
    for (const std::wstring& path : fastPaths)
        EXPECT_TRUE(completePaths.contains(path)) << Text(path) << " is not listed by the Complete Search";
}

TEST_P(VolumePathsTest, TheUndeleteOfACompleteSearchWritesBelowTheVolumesFolder)
{
    const auto set = Search(SearchMethod::Complete);
    if (!set)
        GTEST_SKIP() << "fixture image missing";
    uint32_t files = 0;
    for (size_t i = 0; i < set->Count(); ++i) {
        FoundItem& item = set->At(i);
        // Only deleted files are selected, and their count goes to Run. Its return is not checked,
        // because this test only checks where files land.
        item.Selected = item.Deleted && !item.IsFolder;
        files += item.Selected ? 1 : 0;
    }
    ASSERT_GT(files, 0u);
    const fs::path result = m_dir / "result";
    fs::create_directories(result);
    m_settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
    CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
    writer.Run(nullptr, files, 0);

    const fs::path undeleted = result / "OVQ_UNDELETED";
    std::vector<std::string> outside;
    // Any entry of OVQ_UNDELETED other than the volume's own folder counts as written beside it.
    for (const auto& entry : fs::directory_iterator(undeleted))
        if (entry.path().filename() != std::string(GetParam().image) + ".img")
            outside.push_back(entry.path().filename().string());
    EXPECT_TRUE(outside.empty()) << "written beside the volume's folder: "
                                 << ::testing::PrintToString(outside);
    EXPECT_TRUE(fs::is_directory(undeleted / (std::string(GetParam().image) + ".img")));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, VolumePathsTest,
                         ::testing::Values(VolumeCase{"ntfs", FileSystemKind::NTFS},
                                           VolumeCase{"complete-ntfs", FileSystemKind::NTFS},
                                           VolumeCase{"bins-ntfs", FileSystemKind::NTFS},
                                           VolumeCase{"fat16", FileSystemKind::FAT16},
                                           VolumeCase{"fat32", FileSystemKind::FAT32},
                                           VolumeCase{"complete-fat32", FileSystemKind::FAT32}),
                         [](const auto& info) {
                             // Test parameter names may hold only letters, digits and underscores,
                             // so the image's '-' becomes '_'.
                             std::string name = info.param.image;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
