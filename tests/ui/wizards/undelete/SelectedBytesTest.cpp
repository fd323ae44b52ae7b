#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UndeleteTestSupport.h"
#include "engine/ResultSet.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/wizards/undelete/ResultFolderChecks.h"
#include "ui/wizards/undelete/SelectedBytes.h"

using namespace ondrevo::undelete;

namespace {

// A damaged NTFS size (the top four bytes of 1,500 set) beside a few GiB of sound files: the
// running counter wraps to a small number; the total the folder check gets must not.
TEST(SelectedBytes, TotalNeverWrapsPastTwoToTheSixtyFour)
{
    struct Case
    {
        const char* what;
        std::vector<uint64_t> sizes; // every item selected but the last, a folder
        uint64_t expected;
    };
    const uint64_t damaged = 0xFFFFFFFF000005DCull;
    const Case cases[] = {
        {"sound files", {1000, 5ull << 30, 7}, 1000 + (5ull << 30)},
        {"a damaged size alone", {damaged, 0}, damaged},
        {"a damaged size and 4 GiB more", {damaged, 4ull << 30, 1 << 20, 0}, UINT64_MAX},
        {"two damaged sizes", {damaged, damaged, 0}, UINT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto set = std::make_shared<ResultSet>(0);
        ResultCounters counters;
        SelectedFilesPerDrive perDrive;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            FoundItem item;
            item.FolderPath = L"img:\\";
            item.Size = c.sizes[i];
            item.IsFolder = i + 1 == c.sizes.size();
            if (!item.IsFolder)
                SetFileChecked(counters, perDrive, item, true);
            item.Selected = !item.IsFolder;
            set->Append(item);
        }
        ResultSetList sets;
        sets.Append(set);
        const uint64_t total = SelectedFileBytes(sets);
        EXPECT_EQ(total, c.expected);
        // A folder with a terabyte free takes the sound files and refuses any damaged total.
        ondrevo::test::CTempFolder folder;
        const FreeSpaceQuery terabyte = [](const std::string&) {
            return std::optional<uint64_t>(1ull << 40);
        };
        EXPECT_EQ(CheckResultFolder(folder.Path().string(), total, terabyte),
                  c.expected < (1ull << 40) ? ResultFolderVerdict::Accepted
                                            : ResultFolderVerdict::NotEnoughSpace);
        if (c.expected == UINT64_MAX) {
            EXPECT_LT(counters.ToUndeleteSize, total) << "the running counter wrapped";
        }
    }
}

} // namespace
