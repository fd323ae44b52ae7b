#pragma once

#include "disk/LogicalDriveList.h"
#include "engine/SearchTypes.h"

#include <string>
#include <vector>

// The rows of the folders page's folder list, without widgets: the documents folder when it lies
// on a lettered volume, the Recycle Bin row, the folders the user added, and the "click here to add"
// row last. Each row knows its role, so the Recycle Bin row is found by role, never by its index or
// its (language-dependent) text.
class CFolderSelectionList
{
public:
    enum class RowKind { Folder, RecycleBin, AddRow };
    struct Row
    {
        RowKind Kind;
        std::wstring Path; // "X:\path" for a folder row
        bool Ticked;
    };

    // documentsFolder: the documents folder as the engine names it, empty when there is none.
    explicit CFolderSelectionList(const std::wstring& documentsFolder);

    const std::vector<Row>& Rows() const { return m_rows; }
    // Ticks or unticks a row; the add row never takes a tick.
    void SetTicked(size_t row, bool ticked);
    // Inserts the folder ticked before the add row; false when a row already holds exactly it.
    bool AddFolder(const std::wstring& volumePath);
    bool AnyFolderTicked() const;

    // The folders of the ticked rows: a folder row as itself, the Recycle Bin row as the recycle
    // folders of every listed drive that is not ticked whole (each path once).
    std::vector<SelectedFolder> TickedFolders(const std::vector<LogicalDriveInfo>& listedDrives,
                                              const std::vector<bool>& driveTicked) const;

private:
    std::vector<Row> m_rows;
};
