#pragma once

#include <cstdint>
#include <string>

#include "engine/SearchTypes.h"

class CLogicalDisk;
class CSearchEngine;

// The searches below chosen folders ("C:\path", the disk opened by its letter): the folder targets
// of a Fast Search, and the Recycle Bin and Temporary Internet Files searches, which scan the
// selected folders only. Reports through the engine; lives for one driver's run.
class CFolderSearch
{
public:
    explicit CFolderSearch(CSearchEngine& engine) : m_engine(engine) {}

    // The drivers of the Recycle Bin and Temporary Internet Files searches; always 0.
    int32_t RunRecycleBin();
    int32_t RunTemporaryInternetFiles();
    // One folder target: opens its disk by letter and runs the folder search.
    void ScanTarget(const SelectedFolder& folder, uint32_t targetIndex);
    // The deleted items below the folder, and those of the volume's recycle bin that came from it,
    // under their names before deletion: 0 (also after a cancel), -1 no memory for a record, -2 root
    // record unreadable, -3 no root folder, -4 folder not found.
    int32_t SearchNtfs(CLogicalDisk& disk, const std::wstring& folderPath);
    // The same on FAT16/FAT32: the result of the last folder walk (0 also after a cancel), -2 to -5
    // when a folder on the way cannot be read, -4 folder not found.
    int32_t SearchFat(CLogicalDisk& disk, const std::wstring& folderPath);

private:
    int32_t ScanSelected(const char* startLine, SearchMode mode, const char* noFolderLine);

    CSearchEngine& m_engine;
};
