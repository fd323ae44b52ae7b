/*
 * Builds the result page's text from a RecoveryOutcome: a fixed success text when nothing failed
 * or came out incomplete, otherwise one line for each kind, worded by count. It also produces the
 * de-duplicated list of incomplete files shown below the message, composes the results folder
 * path, and checks that a path is a real directory.
 */
#include "ui/wizards/undelete/RecoveryResult.h"

#include <sys/stat.h>

#include <set>

#include "foundation/LanguageManager.h"
#include "ui/kits/CountText.h"

namespace ondrevo::undelete {

namespace {

void Replace(std::wstring& text, const std::wstring& placeholder, const std::wstring& value)
{
    // Only the first occurrence of the placeholder is replaced.
    const size_t at = text.find(placeholder);
    if (at != std::wstring::npos)
        text.replace(at, placeholder.size(), value);
}

// The text of the form that fits the count, with the count in place of its "%d".
std::wstring CountText(uint64_t count, const CountTextIds& ids)
{
    // CountTextId picks the id by count. The whole-file line passes three ids so a count of 0 gets
    // its "None" form, while the other lines pass two because they appear only when non-empty.
    std::wstring text = theLanguageManager.GetText(CountTextId(count, ids));
    Replace(text, L"%d", std::to_wstring(count));
    return text;
}

} // namespace

std::wstring RecoveryResultMessage(const RecoveryOutcome& outcome, const std::wstring& logFile)
{
    const std::vector<IncompleteFileLine> listed = IncompleteFileLines(outcome);
    // Success needs both no failures and no incomplete lines. A lone file with holes still
    // produces the detailed message.
    if (outcome.FilesFailed == 0 && listed.empty())
        return theLanguageManager.GetText("uwrrpDeletedFilesWereSuccessfullyUndeleted");
    // The whole-file line always comes first, even at 0, where it uses the "None" wording.
    std::wstring text =
        CountText(outcome.FilesWhole,
                  {"uwrrpFilesUndeletedWhole", "uwrrpOneFileUndeletedWhole", "uwrrpNoFileUndeletedWhole"});
    if (!outcome.FilesWithHoles.empty())
        text +=
            L"\n" + CountText(outcome.FilesWithHoles.size(), {"uwrrpFilesUndeletedWithUnreadableParts",
                                                              "uwrrpOneFileUndeletedWithUnreadableParts"});
    if (!outcome.FilesWrittenShort.empty())
        text += L"\n" + CountText(outcome.FilesWrittenShort.size(),
                                  {"uwrrpFilesUndeletedShorter", "uwrrpOneFileUndeletedShorter"});
    if (!listed.empty())
        text +=
            L"\n" + CountText(listed.size(), {"uwrrpTheFilesAreListedBelow", "uwrrpTheFileIsListedBelow"});
    if (outcome.FilesFailed != 0) {
        std::wstring failed =
            logFile.empty()
                ? CountText(outcome.FilesFailed, {"uwrrpSomeFilesFailedLogOff", "uwrrpOneFileFailedLogOff"})
                : CountText(outcome.FilesFailed, {"uwrrpSomeFilesFailedSeeLog", "uwrrpOneFileFailedSeeLog"});
        // The log path replaces "%s". With the log off, logFile is empty, so any "%s" in that text
        // is removed.
        Replace(failed, L"%s", logFile);
        text += L"\n" + failed;
    }
    return text;
}

std::vector<IncompleteFileLine> IncompleteFileLines(const RecoveryOutcome& outcome)
{
    // The writer lists each kind in the order written; a file of both kinds is in both lists.
    std::vector<IncompleteFileLine> lines;
    const std::wstring zeros = theLanguageManager.GetText("uwrrpZerosStandInForUnreadableParts");
    const std::wstring shorter = theLanguageManager.GetText("uwrrpShorterThanItsRecordStates");
    // shortPaths is for lookup only and seen removes duplicates across both lists. For holes [a,
    // b] and short [b, c], the lines are a with the zeros text, b with zeros and shorter, and c
    // with shorter.
    std::set<std::string> shortPaths(outcome.FilesWrittenShort.begin(), outcome.FilesWrittenShort.end());
    std::set<std::string> seen;
    for (const std::string& path : outcome.FilesWithHoles) {
        if (!seen.insert(path).second)
            continue;
        lines.push_back({path, shortPaths.count(path) != 0 ? zeros + L"; " + shorter : zeros});
    }
    for (const std::string& path : outcome.FilesWrittenShort)
        if (seen.insert(path).second)
            lines.push_back({path, shorter});
    return lines;
}

std::string ResultsFolderPath(const std::string& resultFolder, const std::string& shortName)
{
    // No separator is inserted, so resultFolder must already end in "/". For example, "/out/" and
    // "sda1" give "/out/sda1_UNDELETED".
    return resultFolder + shortName + "_UNDELETED";
}

bool IsOpenableFolder(const std::string& path)
{
    struct stat info
    {
    };
    // lstat does not follow a final symbolic link, so a link to a directory fails the S_ISDIR
    // test.
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace ondrevo::undelete
