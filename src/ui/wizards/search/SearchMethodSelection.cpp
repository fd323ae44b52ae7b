/*
 * Fills the search selection for the methods that need no folder choice, reads the cache folder
 * from the key store, and marks the folders whose disk is scanned whole. PrepareSearchSelection
 * resets the whole selection before filling it, so any earlier choice is lost. The search page
 * calls MarkFoldersOnSelectedDisks just before it starts scanning, once the logical disks are
 * chosen.
 */
#include "ui/wizards/search/SearchMethodSelection.h"

#include "platform/KeyStore.h"
#include "platform/TextEncoding.h"
#include "ui/wizards/frame/SearchableDrive.h"

#include <algorithm>

namespace {
constexpr wchar_t kShellFoldersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The size of the buffer the value is read into; a longer value does not fit and is not used.
constexpr size_t kCacheValueBytes = 65536;
} // namespace

std::vector<std::wstring> RecycleFolderPaths(char driveLetter)
{
    // For example, 'D' gives "D:\RECYCLER", "D:\RECYCLED" and "D:\$RECYCLE.BIN". All three come
    // back for any letter, and nothing checks that they exist.
    const std::wstring root = std::wstring(1, static_cast<wchar_t>(driveLetter)) + L":\\";
    return {root + L"RECYCLER", root + L"RECYCLED", root + L"$RECYCLE.BIN"};
}

void PrepareSearchSelection(SearchSelection& selection, SearchMethod method,
                            const std::vector<LogicalDriveInfo>& drives,
                            const std::optional<std::wstring>& internetCacheFolder)
{
    selection.CurrentSearchMethod = method;
    selection.SelectedFolders.clear();
    selection.SelectedLogicalDisks.clear();
    selection.SelectedPhysicalDisks.clear();
    if (method == SearchMethod::RecycleBin) {
        for (const LogicalDriveInfo& drive : drives) {
            if (!IsSearchableDrive(drive)) {
                continue;
            }
            for (std::wstring& path : RecycleFolderPaths(drive.DriveLetter)) {
                // OnSelectedDisk starts false, and MarkFoldersOnSelectedDisks sets it later.
                selection.SelectedFolders.push_back({std::move(path), false});
            }
        }
    } else if (method == SearchMethod::TemporaryInternetFiles && internetCacheFolder) {
        // Without a cache folder this method ends with no folders at all. Every other method is
        // left with an empty selection.
        selection.SelectedFolders.push_back({*internetCacheFolder, false});
    }
}

std::optional<std::wstring> ReadInternetCacheFolder(ondrevo::platform::CKeyStore& store)
{
    ondrevo::platform::RegistryValue value;
    // Any nonzero QueryValue result counts as failure, the same as a key that cannot be opened.
    if (!store.OpenKey(kShellFoldersKey) || store.QueryValue(kShellFoldersKey, L"Cache", value) != 0) {
        return std::nullopt;
    }
    if (value.Data.empty() || value.Data.size() > kCacheValueBytes) {
        return std::nullopt;
    }
    // The value's bytes are read as UTF-16LE text.
    std::wstring text = ondrevo::Utf16LEToWide(value.Data.data(), value.Data.size());
    // The stored terminator is not part of the folder.
    text.erase(std::find(text.begin(), text.end(), L'\0'), text.end());
    // A value holding only a terminator ends up empty here and gives nullopt.
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

void MarkFoldersOnSelectedDisks(SearchSelection& selection)
{
    for (SelectedFolder& folder : selection.SelectedFolders) {
        // For example, "D:\Docs" is marked when a selected logical disk has letter 'D'. An empty
        // path is never marked.
        folder.OnSelectedDisk =
            !folder.Path.empty() &&
            std::any_of(selection.SelectedLogicalDisks.begin(), selection.SelectedLogicalDisks.end(),
                        [&](const DiskSource& disk) {
                            return folder.Path[0] == static_cast<wchar_t>(disk.DriveLetter);
                        });
    }
}
