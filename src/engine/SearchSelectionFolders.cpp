/*
 * Fills the selection's folder list for the two searches that look only in fixed folders. For the
 * Recycle Bin search it adds three bin folders per drive; for the Temporary Internet Files search
 * it adds the folder named by the key store's Cache value. Every entry is added with
 * OnSelectedDisk false.
 */
#include "engine/SearchSelectionFolders.h"

#include <algorithm>

#include "platform/KeyStore.h"
#include "platform/TextEncoding.h"

namespace {

const wchar_t* const ShellFoldersKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The most the value is read as.
constexpr size_t LargestCacheValueBytes = 65536;

} // namespace

void SelectRecycleBinFolders(SearchSelection& selection, const std::vector<LogicalDriveInfo>& drives)
{
    for (const LogicalDriveInfo& drive : drives) {
        const bool known =
            drive.FileSystem == FileSystemKind::FAT12 || drive.FileSystem == FileSystemKind::FAT16 ||
            drive.FileSystem == FileSystemKind::FAT32 || drive.FileSystem == FileSystemKind::NTFS;
        // Drives that are not valid, hold another file system, or report zero size get no folders.
        if (!drive.Valid || !known || drive.Size == 0)
            continue;
        for (const wchar_t* bin : {L"RECYCLER", L"RECYCLED", L"$RECYCLE.BIN"}) {
            const std::wstring letter(1, static_cast<wchar_t>(drive.DriveLetter));
            selection.SelectedFolders.push_back({letter + L":\\" + bin, false});
        }
    }
}

bool SelectTemporaryInternetFilesFolder(SearchSelection& selection, ondrevo::platform::CKeyStore& keys)
{
    ondrevo::platform::RegistryValue value;
    if (keys.QueryValue(ShellFoldersKey, L"Cache", value) != 0)
        return false;
    if (value.Type != ondrevo::platform::REG_SZ && value.Type != ondrevo::platform::REG_EXPAND_SZ)
        return false;
    // Capped at 65536 bytes, then cut to an even count so that no half character is decoded: 11
    // bytes become 10, or 5 characters.
    const size_t bytes = std::min(value.Data.size(), LargestCacheValueBytes) & ~size_t{1};
    std::wstring folder = ondrevo::Utf16LEToWide(value.Data.data(), bytes);
    // Ends the text at its first NUL; with no NUL, find gives npos and the min keeps the whole
    // text.
    folder.resize(std::min(folder.size(), folder.find(L'\0')));
    if (folder.empty())
        return false;
    selection.SelectedFolders.push_back({folder, false});
    return true;
}
