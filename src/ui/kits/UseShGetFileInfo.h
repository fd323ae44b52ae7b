#pragma once

// File-type icons for found files, chosen from the name's extension alone (no file is opened):
// the desktop's icon theme through the MIME database, with a generic picture where the theme has
// none. Indexes are process-wide and stable; 0 means "no icon" (and is the failure value).
//
//   CUseShGetFileInfo icons;                       // one per window; the lists are shared
//   item.IconIndex = icons.GetIconIndex(L"photo.JPG", true);
//   QIcon icon = CUseShGetFileInfo::Icon(item.IconIndex);   // interface thread; null for 0
//
// GetIconIndex and GetFolderIconIndex may be called from any thread; Icon only on the interface
// thread.

#include <QIcon>
#include <QString>

#include <string>

class CUseShGetFileInfo
{
public:
    CUseShGetFileInfo();
    virtual ~CUseShGetFileInfo() = default;

    // small selects the 16-pixel list; both lists share indexes (the pictures scale).
    int GetIconIndex(const std::wstring& fileName, bool small = true) const;
    int GetFolderIconIndex(bool small = true) const;

    static QIcon Icon(int index);
    // The number of indexes handed out so far, "no icon" included.
    static int IconCount();
    // How many times the process-wide lists were set up (once, by the first instance).
    static int ListSetups();
    // The lower-cased extension the index is chosen by; empty for a name without one.
    static QString ExtensionOf(const std::wstring& fileName);
};
