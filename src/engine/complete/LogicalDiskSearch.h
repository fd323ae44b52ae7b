#pragma once

#include <cstdint>
#include <optional>

#include "disk/DiskSource.h"
#include "disk/LogicalDisk.h"
#include "disk/SharedPath.h"
#include "engine/complete/LostFatLayout.h"
#include "engine/complete/RawClusterPass.h"
#include "engine/complete/RawPassThread.h"
#include "engine/fast/FatFastSearch.h"
#include "engine/fast/NtfsFastSearch.h"

class CLostFolderTree;
class CSearchEngine;

// The Complete Search of one logical disk or logical disk image, in four passes: the file system's
// own structures (claiming the clusters of the files they know), every cluster (for lost folders
// and for files known only by their content), the rebuild of the lost FAT folders, and the report
// of their tree and of the files no folder names. Owns the volume and what each pass hands to the
// next; lives for one disk on the scanning thread and reports through the engine.
class CLogicalDiskSearch
{
public:
    CLogicalDiskSearch(CSearchEngine& engine, const DiskSource& source);

    // 0 (also after a cancel), -3 unknown file system, -4 the disk cannot be opened, -5 no memory for
    // the buffer. The volume is closed once nothing of the search reads it any more.
    int32_t Run();

private:
    // The passes, with the volume open; Run's code.
    int32_t Search();
    // The fast pass, with the raw pass started beside it; 0 or the run's code.
    int32_t ScanKnownFiles();
    void StartRawPassBeside();
    // The raw pass, or its end when it runs beside the fast pass; false without memory for its
    // buffers.
    bool ScanClusters();
    void RebuildFolders(CLostFolderTree& tree);
    // On a volume without its boot sector: where the found folders' clusters lie (read from them).
    LostFatLayout GuessLayout();
    // Why a volume gets the raw pass alone, in the log.
    void LogWithoutBootSector() const;
    void ReportFound(CLostFolderTree& tree);
    // Reports a file found by its signature as a lost file of the volume.
    // The volume's "[Lost Files]" folder, one path that all its files share.
    SharedPath LostFilesPath() const;
    void ReportLostFile(RawFileRecord& file, size_t index, const SharedPath& lostFilesPath);
    // After a stop: the files the raw pass kept that no step has shown, as lost files of the volume
    // (a short loop of reports without reading, which the stop does not cut).
    void ReportFoundBeforeTheStop();

    CSearchEngine& m_engine;
    DiskSource m_source;
    char m_letter = 0;
    CLogicalDisk m_disk;
    CFatFastSearch m_fatWalk;
    CNtfsFastSearch m_ntfsScan;
    RawPassFindings m_found;
    // Made once the disk is open. The raw pass's thread ends before what it reads and fills goes,
    // and both, declared after the disk, before the disk.
    std::optional<CRawClusterPass> m_rawPass;
    std::optional<CRawPassThread> m_rawThread;
    bool m_lostFilesFolderReported = false;
    // No boot sector of the volume (nor a copy) could be used: its clusters are its sectors.
    bool m_withoutBootSector = false;
};
