/*
 * Keeps the rows of the folders page's folder list as plain data and turns the ticked rows into
 * the folders to search. The constructor lays out the fixed rows, SetTicked and AddFolder change
 * them while the add row stays last, and TickedFolders reads the ticks together with the page's
 * drive rows and drive ticks, expanding the Recycle Bin row into the recycle folders of each drive
 * that is not ticked.
 */
#include "ui/wizards/search/FolderSelectionList.h"

#include "ui/wizards/search/SearchMethodSelection.h"

#include <algorithm>

CFolderSelectionList::CFolderSelectionList(const std::wstring& documentsFolder)
{
    if (!documentsFolder.empty()) {
        // The documents row starts unticked. With an empty documents folder the list holds only
        // the Recycle Bin row and the add row.
        m_rows.push_back({RowKind::Folder, documentsFolder, false});
    }
    // The Recycle Bin row starts ticked, so AnyFolderTicked is true for a fresh list.
    m_rows.push_back({RowKind::RecycleBin, {}, true});
    m_rows.push_back({RowKind::AddRow, {}, false});
}

void CFolderSelectionList::SetTicked(size_t row, bool ticked)
{
    if (row < m_rows.size() && m_rows[row].Kind != RowKind::AddRow) {
        m_rows[row].Ticked = ticked;
    }
}

bool CFolderSelectionList::AddFolder(const std::wstring& volumePath)
{
    const bool known = std::any_of(m_rows.begin(), m_rows.end(), [&](const Row& row) {
        return row.Kind == RowKind::Folder && row.Path == volumePath;
    });
    if (known) {
        return false;
    }
    // end() - 1 is the add row, which the constructor puts last, so the new folder goes just above
    // it. The match above is exact, so a path that differs only in case or in a trailing backslash
    // makes a second row.
    m_rows.insert(m_rows.end() - 1, Row{RowKind::Folder, volumePath, true});
    return true;
}

bool CFolderSelectionList::AnyFolderTicked() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.Ticked; });
}

std::vector<SelectedFolder>
CFolderSelectionList::TickedFolders(const std::vector<LogicalDriveInfo>& listedDrives,
                                    const std::vector<bool>& driveTicked) const
{
    std::vector<SelectedFolder> folders;
    // A folder scanned twice would report its files twice.
    const auto add = [&folders](const std::wstring& path) {
        const bool present = std::any_of(folders.begin(), folders.end(),
                                         [&](const SelectedFolder& folder) { return folder.Path == path; });
        if (!present) {
            folders.push_back({path, false});
        }
    };
    for (const Row& row : m_rows) {
        if (!row.Ticked) {
            continue;
        }
        if (row.Kind == RowKind::Folder) {
            add(row.Path);
        } else if (row.Kind == RowKind::RecycleBin) {
            // The recycle folders of a ticked disk are covered by its whole-disk scan.
            for (size_t i = 0; i < listedDrives.size(); ++i) {
                // Drives past the end of the tick list count as unticked and still get their
                // recycle folders.
                if (i < driveTicked.size() && driveTicked[i]) {
                    continue;
                }
                for (const std::wstring& path : RecycleFolderPaths(listedDrives[i].DriveLetter)) {
                    add(path);
                }
            }
        }
    }
    return folders;
}
