#include "ui/main/models/ResultListCells.h"

#include "formats/FileType.h"
#include "foundation/DisplayTexts.h"
#include "foundation/LanguageManager.h"

int32_t ListColumnCount(int32_t view)
{
    return view == kFileTypesView ? 7 : 6;
}

const char* ListColumnHeading(int32_t view, int32_t column)
{
    static const char* const folders[] = {"mdFileName", "mdSize",     "mdRecoveryStatus",
                                          "mdFileType", "mdModified", "mdCreated"};
    static const char* const types[] = {"mdFileName", "mdSize",     "mdRecoveryStatus", "mdFileType",
                                        "mdFolder",   "mdModified", "mdCreated"};
    if (column < 0 || column >= ListColumnCount(view))
        return "";
    return view == kFileTypesView ? types[column] : folders[column];
}

ResultListTexts ResultListTexts::FromLanguage()
{
    ResultListTexts texts;
    const char* const ids[] = {"mdOverwritten", "mdPoor", "mdMedium", "mdGood", "mdVeryGood", "mdUnknown"};
    for (size_t i = 0; i < texts.Status.size(); ++i)
        texts.Status[i] = theLanguageManager.GetText(ids[i]);
    texts.UnknownType = theLanguageManager.GetText("mdUnknown");
    return texts;
}

std::wstring FoundItemTimeText(uint64_t value, FileSystemKind format)
{
    std::wstring text;
    if (value == 0)
        return text;
    if (format == FileSystemKind::NTFS)
        FormatFileTime(value, text, TIME_NOSECONDS);
    else
        FormatDosDateTime(DosDateOf(value), DosTimeOf(value), text, TIME_NOSECONDS);
    return text;
}

std::wstring ResultListCellText(const FoundItem& item, int32_t view, int32_t column, const ResultListTexts& texts)
{
    switch (column) {
    case 0:
        return item.Name;
    case 1: {
        std::wstring size;
        FormatSizeInKB(item.Size, size);
        return size;
    }
    case 2: {
        const auto status = static_cast<size_t>(item.Status);
        return status < texts.Status.size() ? texts.Status[status] : std::wstring();
    }
    case 3:
        return item.ChosenType ? item.ChosenType->Description : texts.UnknownType;
    default:
        break;
    }
    if (view == kFileTypesView) {
        if (column == 4)
            return item.FolderPath;
        if (column == 5)
            return FoundItemTimeText(item.Modified, item.TimeFormat);
        if (column == 6)
            return FoundItemTimeText(item.Created, item.TimeFormat);
        return {};
    }
    if (column == 4)
        return FoundItemTimeText(item.Modified, item.TimeFormat);
    if (column == 5)
        return FoundItemTimeText(item.Created, item.TimeFormat);
    return {};
}
