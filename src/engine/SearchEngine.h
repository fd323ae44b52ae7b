#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/ClusterMarks.h"
#include "engine/RecycleBinResolver.h"
#include "engine/ResultSet.h"
#include "engine/ScannedSourceList.h"
#include "engine/SearchProgress.h"
#include "engine/SearchTypes.h"

class CLogicalDisk;
class CPhysicalDisk;
class CNtfsInUseBitmap;
class CRegistrySettings;
class CSearchEngine;

// Called at each stage and phase point of a run, on the scanning thread.
using SearchProgressCallback = std::function<void(SearchProgress*)>;
// Called for each found item on the scanning thread; a null item announces a new result set. The
// item is the caller's temporary: the callee copies what it keeps.
using AddItemCallback = std::function<void(ResultSet*, FoundItem*)>;
// One search method's driver: 0, also after a cancel, or a negative code.
using SearchDriver = std::function<int(CSearchEngine&)>;

// The program's search engine: runs one search at a time on the scanning thread, publishes its
// progress and hands every found item to the item callback. A caller chooses the selection, runs,
// cancels and reads the progress and the result sets; the scan machinery below is the drivers'.
class CSearchEngine
{
public:
    CSearchEngine(const SearchSelection& selection, ResultSetList& resultSets,
                  ScannedSourceList& scannedSources, CRegistrySettings& settings);
    ~CSearchEngine();
    CSearchEngine(const CSearchEngine&) = delete;
    CSearchEngine& operator=(const CSearchEngine&) = delete;

    // Runs one whole search with the method of the selection; always 0. A run started while an
    // abandoned one is still ending waits for it to end, so two runs never share the scan state.
    int32_t Run(SearchProgressCallback progressCallback, AddItemCallback itemCallback);
    // Asks the run under way to stop at its next test of the flag. The flag stays set until the
    // caller clears it for the next run. A Complete Search of a whole disk stopped while it reads
    // still analyses what it read; a second Cancel ends that analysis too.
    void Cancel();

    // Replaces the driver of one method (tests use this to run the frame alone).
    void SetDriver(SearchMethod method, SearchDriver driver);

    // What a driver reports through.
    // Announces stage n: first 0x1000 + n, then 0x1008 + n, each followed by a progress callback.
    // The analysis stages keep the step-bar flag as it is.
    void AnnounceStage(SearchStage stage);
    void ReportProgress();
    // Hands a found item to the item callback.
    void ReportItem(FoundItem& item);
    // Notes in the run's result set that source could not be read, when error (the error number of
    // its failed open or first read) is one: the run's end then says so, not that the disk is blank.
    void NoteUnreadableSource(const DiskSource& source, int error);
    // Notes in the run's results that the disk's reads met sectors that could not be read (zeros
    // stood in for them; the log names them), under source: the disk as the user chose it.
    void NoteUnreadableSectors(const DiskSource& source, const CLogicalDisk& disk);
    void NoteUnreadableSectors(const DiskSource& source, const CPhysicalDisk& disk);
    // Whether the searches read volumes of this file system (NTFS, FAT16, FAT32).
    static bool IsSearchableFileSystem(FileSystemKind kind);
    // Passes over a selected volume of a file system the searches do not read. One the drive list
    // took for that may be one whose boot sector failed: it is opened to tell, and noted when it could
    // not be read; otherwise its file system is logged as unknown.
    void PassOverUnsearchable(const DiskSource& source);

    SearchProgress Progress;
    std::shared_ptr<ResultSet> CurrentResultSet;
    const SearchSelection& Selection;
    ResultSetList& ResultSets;
    ScannedSourceList& ScannedSources;
    CRegistrySettings& Settings;
    // Found files named "file%06d.%s" so far in this run; the search wizard names the nameless
    // files it takes from it.
    std::atomic<uint32_t> NamelessFileCounter{0};
    // Threads that parse MFT records beside an NTFS scan: -1 as many as the machine's cores serve,
    // 0 none (the scan parses on its own thread). What a search finds is the same either way.
    int32_t MftParseThreads = -1;
    // Threads that type the files of a file-system walk while it goes on: -1 as many as the
    // machine's cores serve, 0 none (the walk types each file itself). What a search finds, and in
    // what order, is the same either way.
    int32_t TypingThreads = -1;
    // Called each time the raw pass of a logical disk takes up its next block of the volume, or the
    // raw pass of a whole disk its next 4 MiB of the disk (first byte, byte count): tests change the
    // source or stop the search there, between two blocks. Called on the raw pass's thread, which
    // may run beside the fast pass.
    std::function<void(uint64_t firstByte, uint64_t bytes)> RawPassBlockTaken;
    // Called on the scanning thread as the fast pass of a Complete Search begins, with the raw pass
    // already reading beside it (unless it runs after): tests hold the fast pass there.
    std::function<void()> FastPassStarting;
    // Called on the scanning thread as a Complete Search closes the logical disk it searched: tests
    // check that nothing reads it any more.
    std::function<void()> VolumeClosing;
    // Called on the scanning thread at each step of a file-system walk, before the step: with the
    // number of the MFT record an NTFS scan takes next, or the FAT folder entries walked so far.
    // Tests stop a search there.
    std::function<void(uint64_t step)> WalkStepTaken;
    // Called on a typing thread of a file-system walk as it begins to type a found file: tests hold
    // the typing there, as a read of a failing disk does.
    std::function<void(const FoundItem& item)> ItemTypingStarts;

    // The drivers of the Fast and Complete methods, as Run calls them once it has prepared the run.
    // Fast Search of the selected folders and logical disks (stage by file system); always 0.
    int32_t FastSearch();
    // Complete Search. The driver takes the selected logical disks, else the selected physical
    // disks; each disk has the four targets 4k .. 4k + 3. 0; -1 cancelled before it began; -2 no disk.
    int32_t CompleteSearch();

    // Clears the record, keeping the cancel flag, and the bitmaps before a run.
    void Reset();
    // Frees the claimed-cluster bitmap and restarts the nameless-file count after a run.
    void FreeBitmaps();

    // Recovery rating of an item that a FAT directory entry describes (on FAT16 and FAT32, or a FAT
    // folder found on NTFS, rated by the volume's "$Bitmap" when ntfsInUse has it loaded).
    // firstClusterInUse, when given, becomes 1 when its first cluster is used.
    RecoveryStatus GetRecoveryStatus(CLogicalDisk& disk, const FoundItem& item, int32_t* firstClusterInUse,
                                     const CNtfsInUseBitmap* ntfsInUse = nullptr);

private:
    // The classes of a search, which work for the drivers.
    friend class CLogicalDiskSearch;
    friend class CLostFolderTree;
    friend class CPhysicalSearch;
    friend class CRawClusterPass;
    friend class CFatFastSearch;
    friend class CNtfsFastSearch;
    friend class CFolderSearch;

    // The FAT16/FAT32 steps once the first FAT copy is in memory.
    RecoveryStatus RateFatItem(const CLogicalDisk& disk, const FoundItem& item, int32_t* firstClusterInUse,
                               const CNtfsInUseBitmap* ntfsInUse);
    // Sets the item's type by name and, with "Determine files types" on, by content.
    void DetermineItemType(CLogicalDisk& disk, FoundItem& item);

    // Names the files of recycle bins after what they were called before deletion.
    CRecycleBinResolver RecycleBinResolver;
    // Clusters owned by known files during a Complete Search.
    CClusterMarks ClaimedClusters;
    // The window of content detection.
    std::vector<uint8_t> DetectionWindow;

    void ReadSearchPreferences();
    int32_t LastSourceIndex() const;
    bool SkipsTemporaryFile(const std::wstring& name) const;
    // Reports a scanned item after its rating (ntfsInUse as GetRecoveryStatus takes it); false when
    // a skip preference drops it.
    bool RateAndReportFatFile(CLogicalDisk& disk, FoundItem& item,
                              const CNtfsInUseBitmap* ntfsInUse = nullptr);

    // Folder searches and the recycle-bin items held during a scan. A pending item is reported when
    // keep accepts it, given the folder it was held in and the item under its name before deletion.
    using PendingItemFilter = std::function<bool(const std::wstring& heldFolder, const FoundItem& item)>;
    void ReportFatPendingItems(CLogicalDisk& disk, const PendingItemFilter& keep);
    std::vector<FoundItem> ResolvePendingItems(CLogicalDisk& disk, const PendingItemFilter& keep);

    SearchProgressCallback m_progressCallback;
    AddItemCallback m_itemCallback;
    std::array<SearchDriver, 4> m_drivers;
    // Held for the whole of a run.
    std::mutex m_runLock;
};

// The drivers of the search methods built into the program, by method; an empty entry is a method
// this build cannot run.
std::array<SearchDriver, 4> BuiltInSearchDrivers();

extern SearchSelection theSearchSelection;
extern ResultSetList theResultSetList;
extern ScannedSourceList theScannedSourceList;
extern CSearchEngine theSearchEngine;

// Notes the unreadable sectors that a volume's reads met (CSearchEngine::NoteUnreadableSectors) when
// it goes, however the search of the volume ends; declared after the volume.
class CUnreadableSectorsNote
{
public:
    CUnreadableSectorsNote(CSearchEngine& engine, DiskSource source, const CLogicalDisk& disk)
        : m_engine(engine), m_source(std::move(source)), m_disk(disk)
    {
    }
    ~CUnreadableSectorsNote() { m_engine.NoteUnreadableSectors(m_source, m_disk); }
    CUnreadableSectorsNote(const CUnreadableSectorsNote&) = delete;
    CUnreadableSectorsNote& operator=(const CUnreadableSectorsNote&) = delete;

private:
    CSearchEngine& m_engine;
    DiskSource m_source;
    const CLogicalDisk& m_disk;
};
