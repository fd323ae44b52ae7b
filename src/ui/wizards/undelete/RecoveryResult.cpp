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

std::wstring RecoveryResultMessage(uint32_t filesFailed, const std::wstring& logFile)
{
    if (filesFailed == 0)
        return theLanguageManager.GetText("uwrrpDeletedFilesWereSuccessfullyUndeleted");
    std::wstring text = theLanguageManager.GetText(logFile.empty() ? "uwrrpSomeFilesFailedLogOff"
                                                                   : "uwrrpSomeFilesFailedSeeLog");
    Replace(text, L"%d", std::to_wstring(filesFailed));
    Replace(text, L"%s", logFile);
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
