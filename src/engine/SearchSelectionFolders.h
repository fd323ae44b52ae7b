#pragma once

#include <vector>

#include "disk/LogicalDriveList.h"
#include "engine/SearchTypes.h"

namespace ondrevo::platform {
class CKeyStore;
}

// The folders that the Recycle Bin and Temporary Internet Files searches look in, chosen the way
// the search wizard chooses them when one of those methods is picked; the search scans only these.

// RECYCLER, RECYCLED and $RECYCLE.BIN on every listed drive that holds a FAT or NTFS volume.
void SelectRecycleBinFolders(SearchSelection& selection, const std::vector<LogicalDriveInfo>& drives);

// The browser cache folder, the "Cache" value of the shell's folders key in the user's key store,
// taken as stored. False, with nothing selected, when the store has no such text.
bool SelectTemporaryInternetFilesFolder(SearchSelection& selection, ondrevo::platform::CKeyStore& keys);
