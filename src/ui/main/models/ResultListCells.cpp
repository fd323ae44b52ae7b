/*
 * Maps the places of the two list layouts to columns and turns one found item into the text of one
 * cell. ListColumnAt translates a place of the folders layout into the file-types numbering, so
 * the headings table and the cell switch both index by ResultListColumn alone. ResultListTexts is
 * filled once from the language manager and handed to every cell call, so formatting a row never
 * looks up a text. Folder and time cells are made by FolderCellText and FoundItemTimeText.
 */
#include "ui/main/models/ResultListCells.h"

#include <vector>

#include "formats/FileType.h"
#include "foundation/DisplayTexts.h"
#include "foundation/LanguageManager.h"

int32_t ListColumnCount(int32_t view)
{
    return view == kFileTypesView ? 7 : 6;
}

ResultListColumn ListColumnAt(int32_t view, int32_t section)
{
    if (section < 0 || section > ColumnCreated)
        return ColumnName;
    // In the file-types layout a place is its column; in the folders layout only places 0 to 3
    // are.
    if (view == kFileTypesView || section < kSharedListColumns)
        return static_cast<ResultListColumn>(section);
    // Folders layout, which has no Folder column: place 4 is Modified (5) and place 5 is Created
    // (6).
    if (section == kSharedListColumns)
        return ColumnModified;
    if (section == kSharedListColumns + 1)
        return ColumnCreated;
    // Only place 6 of the folders layout gets here, which is past its six columns.
    return ColumnName;
}

const char* ListColumnHeading(int32_t view, int32_t section)
{
    static const char* const headings[] = {"mdFileName", "mdSize",     "mdRecoveryStatus", "mdFileType",
                                           "mdFolder",   "mdModified", "mdCreated"};
    // The table is indexed by column, not place: folders layout place 5 gives ColumnCreated and so
    // "mdCreated".
    if (section < 0 || section >= ListColumnCount(view))
        return "";
    return headings[ListColumnAt(view, section)];
}

ResultListTexts ResultListTexts::FromLanguage()
{
    ResultListTexts texts;
    // The ids stand in RecoveryStatus order, one for each of the six slots of Status.
    const char* const ids[] = {"mdOverwritten", "mdPoor", "mdMedium", "mdGood", "mdVeryGood", "mdUnknown"};
    for (size_t i = 0; i < texts.Status.size(); ++i)
        texts.Status[i] = theLanguageManager.GetText(ids[i]);
    texts.UnknownType = theLanguageManager.GetText("mdUnknown");
    return texts;
}

std::wstring FolderCellText(const SharedPath& path)
{
    if (path.size() <= kFolderCellLength)
        return path.Text();
    // The pieces from the outermost in, so that a path thousands of folders deep never has its whole
    // text made for a cell that shows its start.
    std::vector<SharedPath> pieces;
    // Parent() walks outward, so pieces holds the innermost piece first and is read back to front
    // below.
    for (SharedPath piece = path; !piece.empty(); piece = piece.Parent())
        pieces.push_back(piece);
    std::wstring text;
    // Pieces are joined until the text reaches kFolderCellLength; the last one may run past it.
    for (auto piece = pieces.rbegin(); piece != pieces.rend() && text.size() < kFolderCellLength; ++piece)
        text += piece->Tail();
    // The text is cut to exactly kFolderCellLength units, so a long path's cell holds 4097 with
    // the ellipsis.
    text.resize(kFolderCellLength);
    text += L'\u2026';
    return text;
}

std::wstring FoundItemTimeText(uint64_t value, FileSystemKind format)
{
    std::wstring text;
    if (value == 0)
        return text;
    // An NTFS value is a FILETIME; any other holds a DOS date and time, split by DosDateOf and
    // DosTimeOf.
    if (format == FileSystemKind::NTFS)
        FormatFileTime(value, text, TIME_NOSECONDS);
    else
        FormatDosDateTime(DosDateOf(value), DosTimeOf(value), text, TIME_NOSECONDS);
    return text;
}

std::wstring ResultListCellText(const FoundItem& item, int32_t view, int32_t section,
                                const ResultListTexts& texts)
{
    // A place outside the layout gives an empty cell, not the Name text ListColumnAt would map it
    // to.
    if (section < 0 || section >= ListColumnCount(view))
        return {};
    switch (ListColumnAt(view, section)) {
    case ColumnName:
        return item.Name;
    case ColumnSize: {
        std::wstring size;
        FormatSizeInKB(item.Size, size);
        return size;
    }
    case ColumnStatus: {
        const auto status = static_cast<size_t>(item.Status);
        // A status past the six texts gives an empty cell.
        return status < texts.Status.size() ? texts.Status[status] : std::wstring();
    }
    case ColumnType:
        // A file without a chosen type shows the language's unknown text.
        return item.ChosenType ? item.ChosenType->Description : texts.UnknownType;
    case ColumnFolder:
        return FolderCellText(item.FolderPath);
    case ColumnModified:
        return FoundItemTimeText(item.Modified, item.TimeFormat);
    case ColumnCreated:
        return FoundItemTimeText(item.Created, item.TimeFormat);
    }
    return {};
}
