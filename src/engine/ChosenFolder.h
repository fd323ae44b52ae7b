#pragma once

#include <string>
#include <vector>

// A folder chosen for a folder search, a drive path such as "C:\DOCS\Letters" (with or without a
// closing backslash). Its names are compared without regard to letter case, as the folder walks
// compare them.
class CChosenFolder
{
public:
    explicit CChosenFolder(const std::wstring& path);

    const std::wstring& Path() const { return m_path; }
    // The names below the drive root, upper-cased; none for the root itself.
    const std::vector<std::wstring>& Components() const { return m_components; }
    // True when the folder is a recycle bin itself: RECYCLER or RECYCLED (in this case) or
    // $RECYCLE.BIN (in any case) directly below the root.
    bool IsRecycleBin() const { return m_recycleBin; }
    // True when a folder path ("C:\DOCS\Letters\Old\") lies in this folder or below it; a folder of
    // a similar name ("C:\DOCS2\") does not.
    bool Contains(const std::wstring& folderPath) const;

    // True for the upper-cased names of the recycle-bin folders: RECYCLER, RECYCLED, $RECYCLE.BIN.
    static bool IsRecycleBinName(const std::wstring& upperName);

private:
    std::wstring m_path;
    std::wstring m_below; // the path after "C:\", without a closing backslash
    std::vector<std::wstring> m_components;
    std::wstring m_upperPrefix; // "C:\DOCS\LETTERS\"
    bool m_recycleBin = false;
};
