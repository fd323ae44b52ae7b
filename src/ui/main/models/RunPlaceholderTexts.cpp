/*
 * Builds the placeholder lines of a finished run from language texts, filling each text's %s marks
 * with a disk name and then a detail such as an error text or a count. The lines follow the run's
 * unreadable disks first, then the nothing-found line, then sector counts, then withheld files.
 */
#include "ui/main/models/RunPlaceholderTexts.h"

#include "engine/ResultSet.h"
#include "platform/ErrorText.h"
#include "platform/TextEncoding.h"
#include "ui/kits/CountText.h"

namespace {

// Puts the values in place of the text's "%s" marks in turn; a value's own "%s" stays as it is.
std::wstring FillIn(std::wstring text, const std::vector<std::wstring>& values)
{
    // from moves past each inserted value, so a "%s" inside a value is never replaced. Extra
    // values are dropped, and extra marks stay. Example: "%s could not be read: %s" with {"Disk
    // 1", "Access denied"} gives "Disk 1 could not be read: Access denied".
    size_t from = 0;
    for (const std::wstring& value : values) {
        const size_t at = text.find(L"%s", from);
        if (at == std::wstring::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

} // namespace

std::vector<std::wstring> RunPlaceholderTexts(const ResultSet& run, const ResultTreeTexts& texts,
                                              const PlaceholderTextIds& ids)
{
    std::vector<std::wstring> lines;
    for (const UnreadableSource& unread : run.UnreadableSources())
        lines.push_back(FillIn(texts.Text(ids.CouldNotBeRead),
                               {texts.DiskName(unread.Source),
                                ondrevo::Utf8ToWide(ondrevo::platform::SystemErrorText(unread.Error))}));
    // A run with an unreadable disk shows its error lines instead of the nothing-found line, even
    // when it found nothing.
    if (lines.empty() && run.Count() == 0)
        lines.push_back(texts.Text(ids.NothingFound));
    for (const SourceSectorsUnread& unread : run.UnreadableSectorCounts())
        lines.push_back(FillIn(
            texts.Text(unread.Logged ? CountTextId(unread.Sectors, {ids.SomeSectorsCouldNotBeRead,
                                                                    ids.OneSectorCouldNotBeRead})
                                     : CountTextId(unread.Sectors, {ids.SomeSectorsCouldNotBeReadLogOff,
                                                                    ids.OneSectorCouldNotBeReadLogOff})),
            {texts.DiskName(unread.Source), std::to_wstring(unread.Sectors)}));
    for (const SourceFilesNotShown& withheld : run.FilesNotShown())
        lines.push_back(FillIn(texts.Text(ids.FilesNotShown),
                               {texts.DiskName(withheld.Source), std::to_wstring(withheld.Files)}));
    return lines;
}
