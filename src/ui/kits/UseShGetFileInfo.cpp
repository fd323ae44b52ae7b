/*
 * Maps file names to small process-wide icon indexes, and indexes back to icons. GetIconIndex
 * resolves an extension to a MIME type through QMimeDatabase, gives each new MIME name the next
 * index, and caches extension to index. GetFolderIconIndex does the same for a fixed folder key.
 * Icon builds the themed picture for an index on first request and keeps it. All lists live in one
 * function-static IconLists guarded by its mutex.
 */
#include "ui/kits/UseShGetFileInfo.h"
#include "ui/kits/IconTheme.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Stored in the same MIME list as real types; PictureForMime recognises it to pick the folder
// picture.
const QString kFolderKey = QStringLiteral("inode/directory");

// The process-wide lists: MIME names by index, indexes by extension, pictures made on demand.
struct IconLists
{
    std::mutex Lock;
    // The empty entry at 0 makes real types start at 1, so 0 can serve as the failure value.
    std::vector<QString> MimeNames{QString()}; // index 0: no icon
    std::unordered_map<QString, int> IndexByMime;
    std::unordered_map<QString, int> IndexByExtension;
    std::vector<QIcon> Pictures; // interface thread only
    int Setups = 0;

    // The caller must hold Lock. Entries are only ever appended, so an index, once given, stays
    // valid and keeps its meaning.
    int IndexOfMimeLocked(const QString& mimeName)
    {
        const auto found = IndexByMime.find(mimeName);
        if (found != IndexByMime.end())
            return found->second;
        const int index = static_cast<int>(MimeNames.size());
        MimeNames.push_back(mimeName);
        IndexByMime.emplace(mimeName, index);
        return index;
    }
};

IconLists& Lists()
{
    static IconLists lists;
    return lists;
}

QIcon BuiltInPicture(bool folder)
{
    // Without a style, for example before a QApplication exists, the result is a null icon.
    if (QApplication::style() == nullptr)
        return {};
    return QApplication::style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

QIcon PictureForMime(const QString& mimeName)
{
    if (mimeName == kFolderKey)
        return QIcon::fromTheme(QStringLiteral("folder"), BuiltInPicture(true));
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeName);
    const QIcon generic = QIcon::fromTheme(type.genericIconName(), BuiltInPicture(false));
    // Fallback order: the theme's specific icon, then its generic icon, then the style's file
    // picture.
    return QIcon::fromTheme(type.iconName(), generic);
}

} // namespace

CUseShGetFileInfo::CUseShGetFileInfo()
{
    IconLists& lists = Lists();
    std::lock_guard lock(lists.Lock);
    // Every instance runs this, but the theme is chosen only once per process; Setups records
    // that.
    if (lists.Setups == 0) {
        ChooseIconTheme();
        ++lists.Setups;
    }
}

QString CUseShGetFileInfo::ExtensionOf(const std::wstring& fileName)
{
    const size_t dot = fileName.find_last_of(L'.');
    const size_t separator = fileName.find_last_of(L"\\/");
    // A dot before the last separator belongs to a directory name, so "C:\a.b\file" gives empty.
    // "photo.JPG" gives "jpg". A name ending in "." also gives empty.
    if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator))
        return {};
    return QString::fromStdWString(fileName.substr(dot + 1)).toLower();
}

int CUseShGetFileInfo::GetIconIndex(const std::wstring& fileName, bool) const
{
    const QString extension = ExtensionOf(fileName);
    IconLists& lists = Lists();
    {
        std::lock_guard lock(lists.Lock);
        // The empty extension is cached too, so all names without one share a single index.
        const auto found = lists.IndexByExtension.find(extension);
        if (found != lists.IndexByExtension.end())
            return found->second;
    }
    // By the extension alone: whole-name patterns ("Makefile") must not decide.
    const QMimeDatabase database;
    // The lock is released during the database lookup. If two threads race on one new extension,
    // IndexOfMimeLocked gives both the same index, and emplace keeps the first entry.
    const QMimeType type =
        extension.isEmpty()
            ? database.mimeTypeForName(QStringLiteral("application/octet-stream"))
            : database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    // An invalid type returns 0 and is not cached, so the next call looks it up again.
    if (!type.isValid())
        return 0;
    std::lock_guard lock(lists.Lock);
    const int index = lists.IndexOfMimeLocked(type.name());
    lists.IndexByExtension.emplace(extension, index);
    return index;
}

int CUseShGetFileInfo::GetFolderIconIndex(bool) const
{
    IconLists& lists = Lists();
    std::lock_guard lock(lists.Lock);
    return lists.IndexOfMimeLocked(kFolderKey);
}

QIcon CUseShGetFileInfo::Icon(int index)
{
    IconLists& lists = Lists();
    QString mimeName;
    {
        std::lock_guard lock(lists.Lock);
        // Index 0 and unknown indexes give a null icon.
        if (index <= 0 || index >= static_cast<int>(lists.MimeNames.size()))
            return {};
        // Pictures can be shorter than MimeNames; it grows only as icons are requested.
        if (index < static_cast<int>(lists.Pictures.size()) &&
            !lists.Pictures[static_cast<size_t>(index)].isNull())
            return lists.Pictures[static_cast<size_t>(index)];
        mimeName = lists.MimeNames[static_cast<size_t>(index)];
    }
    QIcon picture = PictureForMime(mimeName);
    std::lock_guard lock(lists.Lock);
    // The gaps filled by resize are null icons, which the check above treats as not yet built.
    if (lists.Pictures.size() <= static_cast<size_t>(index))
        lists.Pictures.resize(static_cast<size_t>(index) + 1);
    lists.Pictures[static_cast<size_t>(index)] = picture;
    return picture;
}

int CUseShGetFileInfo::IconCount()
{
    IconLists& lists = Lists();
    std::lock_guard lock(lists.Lock);
    return static_cast<int>(lists.MimeNames.size());
}

int CUseShGetFileInfo::ListSetups()
{
    IconLists& lists = Lists();
    std::lock_guard lock(lists.Lock);
    return lists.Setups;
}
