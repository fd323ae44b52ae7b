#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "disk/DiskSource.h"
#include "disk/SharedPath.h"
#include "engine/complete/CompleteSearchTypes.h"

class CLogicalDisk;
class CNtfsInUseBitmap;
class CSearchEngine;

// The FAT folders a Complete Search found on one volume, rebuilt into a tree as they are added and
// then reported below the volume's name, with "[Lost Files]" holding every folder whose parent is
// not known. Owns the rebuild; lives for one volume on the scanning thread and reports through the
// engine.
class CLostFolderTree
{
public:
    // fat32Numbering: the "." entries carry FAT32 numbering. rawFiles and fileMap, when given, are
    // the files found by their signatures, which the entries of the folders may name.
    CLostFolderTree(CSearchEngine& engine, CLogicalDisk& disk, bool fat32Numbering,
                    std::vector<RawFileRecord>* rawFiles = nullptr,
                    std::unordered_map<uint64_t, uint32_t>* fileMap = nullptr);

    // Fills bytes with a found folder's bytes from its cluster on, as far as its entries go (to
    // the end mark or the next folder's "." entry, whole sectors), at most LostFolderReadBytes and
    // never past the volume's end; false when nothing could be read (the folder is then passed
    // over). Sectors that could not be read are zeros, their byte ranges in unreadable.
    static bool ReadFolder(CLogicalDisk& disk, uint64_t cluster, std::vector<uint8_t>& bytes,
                           std::vector<UnreadableRun>& unreadable);
    // Parses one found folder (bytes from its cluster on) and links it into the tree. dotEntry is
    // its 32-byte "." entry, whose first cluster tells how far its entries are shifted; with
    // internalRoot the folder is the volume's live root: named "$$$INTERNAL_ROOT$$$", nothing
    // shifted, dotEntry unused. foundIndex only names the folder in the debug log. Tests the cancel
    // flag; leaves the progress position alone. unreadable: byte ranges of bytes that could not be
    // read, passed over. True when a folder was added.
    bool AddFolder(uint32_t cluster, const uint8_t* dotEntry, const uint8_t* bytes, uint32_t byteCount,
                   bool internalRoot, size_t foundIndex, std::vector<UnreadableRun> unreadable = {});
    // Links into the tree a folder whose entries were read as its volume lists them (along its
    // chain): nothing shifted; with root it is the volume's live root, named as in AddFolder.
    // Otherwise as AddFolder.
    bool AddListedFolder(uint32_t cluster, const std::vector<FatDirEntry>& entries, bool root,
                         size_t foundIndex);
    // Hangs below "[Lost Files]" every rebuilt folder that it does not reach (a loop of folders that
    // name each other). Call once all folders are in.
    void AttachUnreachedFolders();
    // Reports "[Lost Files]" below parentPath, then the folders it reaches and their files, depth
    // first, without recursion; each folder at most once. On a logical disk the files are rated,
    // with ntfsInUse on NTFS. 0.
    int32_t Report(const SharedPath& parentPath, const CNtfsInUseBitmap* ntfsInUse = nullptr);

    const FatFolderRebuild& Rebuild() const { return m_rebuild; }
    // Whether Report has shown "[Lost Files]" (or the volume's live root in its place).
    bool LostFilesFolderReported() const { return m_lostFilesFolderReported; }
    // Reports the "[Lost Files]" folder below parentPath as Report does, for a search that stopped
    // before Report.
    static void ReportLostFilesFolder(CSearchEngine& engine, const CLogicalDisk& disk,
                                      const std::wstring& parentPath);

    // Reports a file found by its signature as "file%06d.%s" from the run's nameless-file counter.
    static void ReportLostFile(CSearchEngine& engine, const RawFileRecord& file, const SharedPath& folderPath,
                               uint64_t firstCluster, FileSystemKind timeFormat, size_t index);

private:
    // Whether the folder parser would stop at an entry of bytes that begins at or after from (the
    // end mark or a dot entry, not among the unreadable ranges); the first two entries are the
    // folder's own "." and "..".
    static bool FolderEntriesEnd(const std::vector<uint8_t>& bytes, uint64_t from,
                                 const std::vector<UnreadableRun>& unreadable);
    // Links a folder's entries into the tree, their first clusters shifted by delta.
    bool AddEntries(uint32_t cluster, int64_t delta, const std::vector<FatDirEntry>& entries,
                    bool internalRoot, size_t foundIndex);
    // Counts a file entry of the folder once it was reported (or dropped by the skip rules); a file
    // found by its signature that the entry names was counted already and is settled.
    void CountReportedEntry(const RebuiltFolder& folder, size_t entry, bool reported);

    CSearchEngine& m_engine;
    CLogicalDisk& m_disk;
    FatFolderRebuild m_rebuild;
    bool m_lostFilesFolderReported = false;
};
