#pragma once

#include "disk/LogicalDriveList.h"
#include "engine/SearchTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace ondrevo::platform {
class CKeyStore;
}

// What the search method links and the folders page put into the search selection.

// "X:\RECYCLER", "X:\RECYCLED", "X:\$RECYCLE.BIN" of one drive letter, in that order.
std::vector<std::wstring> RecycleFolderPaths(char driveLetter);

// Empties the selection and sets the method; the Recycle Bin method then gets the recycle folders
// of every searchable drive, the Temporary Internet Files method the cache folder when there is one.
void PrepareSearchSelection(SearchSelection& selection, SearchMethod method,
                            const std::vector<LogicalDriveInfo>& drives,
                            const std::optional<std::wstring>& internetCacheFolder);

// The "Cache" value of the shell folders key, taken as stored; nullopt without key, value or text.
std::optional<std::wstring> ReadInternetCacheFolder(ondrevo::platform::CKeyStore& store);

// Marks each selected folder whose drive letter is a selected logical disk's: that disk is
// scanned whole. Letters are compared as stored.
void MarkFoldersOnSelectedDisks(SearchSelection& selection);
