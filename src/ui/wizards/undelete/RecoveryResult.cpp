#include "ui/wizards/undelete/RecoveryResult.h"

#include <sys/stat.h>

#include "foundation/LanguageManager.h"

namespace ondrevo::undelete {

namespace {

void Replace(std::wstring& text, const std::wstring& placeholder, const std::wstring& value)
{
    const size_t at = text.find(placeholder);
    if (at != std::wstring::npos)
        text.replace(at, placeholder.size(), value);
}

} // namespace

std::wstring RecoveryResultMessage(const RecoveryOutcome& outcome, const std::wstring& logFile)
{
    if (outcome.FilesFailed == 0 && outcome.FilesWithHoles.empty())
        return theLanguageManager.GetText("uwrrpDeletedFilesWereSuccessfullyUndeleted");
    std::wstring text = theLanguageManager.GetText("uwrrpFilesUndeletedWhole");
    Replace(text, L"%d", std::to_wstring(outcome.FilesWhole));
    if (!outcome.FilesWithHoles.empty()) {
        std::wstring holes = theLanguageManager.GetText("uwrrpFilesUndeletedWithUnreadableParts");
        Replace(holes, L"%d", std::to_wstring(outcome.FilesWithHoles.size()));
        text += L"\n" + holes;
    }
    if (outcome.FilesFailed != 0) {
        std::wstring failed = theLanguageManager.GetText(logFile.empty() ? "uwrrpSomeFilesFailedLogOff"
                                                                         : "uwrrpSomeFilesFailedSeeLog");
        Replace(failed, L"%d", std::to_wstring(outcome.FilesFailed));
        Replace(failed, L"%s", logFile);
        text += L"\n" + failed;
    }
    return text;
}

std::string ResultsFolderPath(const std::string& resultFolder, const std::string& shortName)
{
    return resultFolder + shortName + "_UNDELETED";
}

bool IsOpenableFolder(const std::string& path)
{
    struct stat info
    {
    };
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace ondrevo::undelete
