/*
 * Turns one progress snapshot into the page's five row texts (files and bytes to do, files and
 * bytes done, elapsed time) and a percent of files done.
 */
#include "ui/wizards/undelete/UndeleteProgressRows.h"

#include "foundation/DisplayTexts.h"

namespace ondrevo::undelete {

std::array<std::wstring, 5> UndeleteRowValues(const UndeleteSnapshot& snapshot)
{
    std::array<std::wstring, 5> values;
    FormatNumberGroups32(snapshot.FilesToDo, values[0]);
    FormatNumberGroups(snapshot.BytesToDo, values[1]);
    FormatNumberGroups32(snapshot.FilesDone, values[2]);
    FormatNumberGroups(snapshot.BytesDone, values[3]);
    FormatTimeSpan(snapshot.ElapsedSeconds, values[4]);
    return values;
}

int UndeletePercent(uint32_t filesDone, uint32_t filesToDo)
{
    if (filesToDo == 0)
        return 0;
    // Truncates rather than rounds: 2 of 3 files gives 66.67, shown as 66. No files to do gives 0.
    return static_cast<int>(static_cast<double>(filesDone) / filesToDo * 100.0);
}

} // namespace ondrevo::undelete
