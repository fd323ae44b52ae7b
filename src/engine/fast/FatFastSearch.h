#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ClusterMarks.h"
#include "engine/fast/ItemTypingQueue.h"

class CLogicalDisk;
class CSearchEngine;
struct FatDirEntry;

// The walk of a FAT16 or FAT32 volume's folder tree, for the Fast Search of the whole volume and for
// the folder searches below a chosen folder. Owns what one walk needs: the folders already walked,
// the buffer that folder bytes are read into and the depth of the walk. Lives for one volume on the
// scanning thread and reports through the engine.
class CFatFastSearch
{
public:
    CFatFastSearch(CSearchEngine& engine, CLogicalDisk& disk);

    // Walks the whole volume from its root, reporting its deleted items; the result of the walk.
    int32_t Run();

    // Clears the folders walked and starts the typing of the walk's files on threads of their own:
    // call before the first ScanFolder of a walk.
    void StartWalk();
    // Reports what the walk still holds, in the walk's order, and ends its typing threads: call once
    // the walk's ScanFolder calls are done, before anything else is reported. False after a cancel.
    bool FinishWalk();
    // One folder of a walk and, recursively, the folders inside it. 0, or -1 cluster outside the
    // volume, -2 / -3 FAT16 root too large / no memory, -4 / -5 folder too large / no memory.
    int32_t ScanFolder(uint32_t cluster, const SharedPath& path, uint32_t knownSize, bool root, double share,
                       const FatDirEntry* folderEntry, bool parentDeleted);
    // A folder's entries read whole, as a walk reads them: 0, 1 when the bytes hold no folder or the
    // read was cancelled (entries left empty), -2 to -5 as ScanFolder.
    int32_t ReadFolderEntries(uint32_t cluster, uint32_t knownSize, bool root,
                              std::vector<FatDirEntry>& entries);
    // While set, the walk only hands a recycle bin's files to the resolver and reports nothing.
    void SetBinPassOnly(bool binPassOnly) { m_binPassOnly = binPassOnly; }

    // The folders walked so far (the raw pass of a Complete Search passes over them).
    const CClusterMarks& VisitedFolders() const { return m_visitedFolders; }

private:
    // Walks one subfolder entry of the folder at `cluster`: not a folder already walked, and, when
    // the entry or a folder above it is deleted, only when its cluster still names this folder as
    // its parent.
    void ScanSubfolder(uint32_t cluster, bool root, const FatDirEntry& entry, const SharedPath& itemsPath,
                       double share, bool parentDeleted);
    // The FAT16 root lies in sectors of its own: it has no cluster, and the walk's number for it is
    // its first sector.
    bool IsFat16Root(bool root) const;
    void AddPercent(double share);
    // Reports an item to the engine in the walk's order and counts it found.
    void Publish(FoundItem& item);

    CSearchEngine& m_engine;
    CLogicalDisk& m_disk;
    CClusterMarks m_visitedFolders;
    // Folder bytes that fit here cost no allocation.
    std::vector<uint8_t> m_folderBuffer;
    uint32_t m_depth = 0;
    bool m_binPassOnly = false;
    // Between StartWalk and FinishWalk, files are typed on threads of their own; every item reaches
    // the engine through it, in the walk's order.
    CItemTypingQueue m_typing;
};
