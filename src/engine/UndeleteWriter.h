#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "disk/SectorRangeRead.h"
#include "engine/RecoveryOutput.h"
#include "engine/ResultSet.h"
#include "engine/ScannedSourceList.h"

class CLogicalDisk;
class CMFTEntry;
class CRegistrySettings;

// What the undelete wizard polls while a run writes. The counters are written by the writer only;
// the interface reads them and sets the cancel flag, which the writer never clears.
struct UndeleteProgress
{
    std::atomic<int32_t> Cancel{0};
    std::atomic<int32_t> Stopped{0}; // set by the undeleting thread once a run ended
    std::atomic<uint64_t> StartTime{0};
    std::atomic<uint32_t> FilesToDo{0};
    std::atomic<uint64_t> BytesToDo{0};
    std::atomic<uint32_t> FilesDone{0}; // written whole
    std::atomic<uint64_t> BytesDone{0};
    // Written with parts their source does not hold: zeros where sectors could not be read, or
    // ending where the volume ends or where what an NTFS record backs of its stated size ends.
    std::atomic<uint32_t> FilesWithHoles{0};
    // Not written: not created, cut short, with nothing read from the source, or cancelled midway.
    std::atomic<uint32_t> FilesFailed{0};

    // Zeroes everything but the cancel flag.
    void Reset();
};

// What CUndeleteWriter::Run gives back.
enum UndeleteRunResult : int {
    UndeleteAllWritten = 0,
    UndeleteSomeFailed = -1,    // the failed count says how many files were not written
    UndeleteSomeWithHoles = -2, // none failed, but some files hold zeros for unreadable sectors
};

// Called on the undeleting thread; a window passes a lambda that captures its page.
using UndeleteProgressCallback = std::function<void(UndeleteProgress* progress)>;

// Writes every selected file of every result set below "<Result Folder>/<short name>_UNDELETED/
// <source>/<folders>/<name>". One object per run: a window that abandons a run cancels it through
// its own Progress and starts the next with a new writer.
class CUndeleteWriter
{
public:
    CUndeleteWriter(ResultSetList& resultSets, ScannedSourceList& scannedSources,
                    CRegistrySettings& settings);

    UndeleteProgress Progress;

    // Writes the run; the callback runs before each file and once at the end unless cancelled.
    // An UndeleteRunResult.
    // Runs of all writers take turns: a run started while an abandoned one is still ending waits
    // for it, so two runs never write into the result folder at once.
    int Run(UndeleteProgressCallback callback, uint32_t filesToDo, uint64_t bytesToDo);

    // The files the run wrote with zeros for unreadable sectors, as paths in the result folder, in
    // the order written. Safe to call while the run goes on.
    std::vector<std::string> FilesWithHoles() const;
    // The files the run wrote shorter than their records state, their source holding no more of
    // them (a deleted FAT file past its volume's end, a size an NTFS record states but does not
    // back), the same way. A file may be in both lists; FilesWithHoles of the progress counts each
    // file of either once.
    std::vector<std::string> FilesWrittenShort() const;

    // Each 0 once the item's data is in the file whole, else a negative code (logged). A file the
    // output refused (a write or its close failed, the folder's disk being full, say) is removed
    // there and then: nothing incomplete is left looking recovered. So is the file of a failed
    // item that got no byte from its source (empty, or only zeros standing in for unreadable
    // data); another failed item's file that holds some of its bytes is kept, short or with zeros
    // in its gaps. A file whose only faults are parts its source does not hold (zeros for
    // unreadable sectors, the end of a deleted FAT file past its volume's end, a size its NTFS
    // record states but does not back) counts as written with holes; any other fault counts it
    // failed. Unreadable sectors cost only themselves: every sector that reads is written, and
    // the copy goes on to the end.
    // Items of a whole physical disk or its image: sectors from the first one. -3 some sectors
    // unreadable (zeros stand in; the file is kept when it got any byte from the disk), -4 output
    // refused, -5 cancelled midway, -6 the disk ends first.
    int WriteSectors(COutputFile& file, CLogicalDisk& disk, const FoundItem& item);
    // Other non-NTFS items: consecutive clusters when deleted, the chain otherwise. -3 some sectors
    // unreadable (zeros stand in), or a deleted file whose clusters run past its volume's end,
    // written up to there; -4 output refused, -5 cancelled midway, -6 the volume (with nothing of
    // the file on it) or the chain ends first, -7 its clusters could not be read (the reader's
    // code is in the log).
    int WriteFatFile(COutputFile& file, CLogicalDisk& disk, const FoundItem& item);
    // Items with an MFT record: the unnamed data with the record's times, then each named stream as
    // "<file>__<stream>" (Linux file systems keep no alternate streams). -1 record unreadable,
    // -2 record unparsable, -3 file not created, -4 data not written whole (or, with no file
    // written, a size its record states and holds none of), -5 cancelled midway, -6 written, with
    // zeros for some data that could not be read or only the part of a stated size that the record
    // holds (its runs, its initialised size, a resident value's attribute).
    int WriteNtfsFile(CLogicalDisk& disk, const FoundItem& item, const std::string& name);

private:
    // How one item went.
    enum class ItemOutcome { Whole, WithHoles, Failed };

    bool OpenSource(CLogicalDisk& disk, int32_t sourceIndex);
    // A new file in the entered folder; a failure is logged.
    COutputFile CreateOutput(const std::string& name);
    ItemOutcome WriteItem(CLogicalDisk& disk, const FoundItem& item, const std::wstring& sourceName);
    // Logs the disk's unreadable runs still held back, so that they come before the line of the
    // item they belong to.
    static void LogUnreadableRuns(CLogicalDisk& disk);
    // Notes why the current item failed; the first reason given stands.
    void NoteProblem(const std::string& reason);
    // The output refused the current file (error is the errno it gave).
    void NoteOutputRefused(int error);
    // Closes a written file; removes it when the output refused it, or when its item failed and
    // the file got no byte from the source. False when the output refused it.
    bool FinishOutput(COutputFile& file, bool failed, bool recovered);
    // A file that got fewer bytes than its listed size: -5 after a cancel, else -6 (the source, a
    // "disk" or "volume", ends first).
    int EndedShort(uint64_t written, uint64_t size, const char* source);
    // Why WriteStreamToFile's code failed the item.
    void NoteNtfsProblem(int rc, const std::vector<UnreadableRun>& unreadable, const CLogicalDisk& disk);
    // Whether the record holds any of the stream's stated size; else notes why the item fails.
    bool StreamIsHeld(CMFTEntry& entry, const std::wstring& stream);
    // Logs and notes a stream written up to what its record holds, short of the size it states.
    void NoteStreamHeld(CMFTEntry& entry, const std::wstring& stream, uint64_t written);
    // Names the item that was not written whole, and why, in the log.
    void LogFailedItem(const FoundItem& item);
    // Names the item written with zeros for unreadable sectors, and which, in the log.
    void LogItemWithHoles(const FoundItem& item);

    ResultSetList& m_resultSets;
    ScannedSourceList& m_scannedSources;
    CRegistrySettings& m_settings;
    UndeleteProgressCallback m_callback;
    std::wstring m_resultFolder;
    std::wstring m_shortName;
    CRecoveryOutput m_output;
    // The current item: the output's refusal (an errno, 0 when none) and why it failed.
    int m_outputError = 0;
    std::string m_problem;
    // Whether the current output got any byte from the source (WriteSectors and WriteFatFile).
    bool m_recovered = false;
    // The current item's first file, below the result folder.
    std::string m_itemPath;
    // What the current item's files lack: zeros stand in for unreadable parts, or they end before
    // the size their record states.
    bool m_itemZeros = false;
    bool m_itemShort = false;
    mutable std::mutex m_holesLock;
    std::vector<std::string> m_filesWithHoles;
    std::vector<std::string> m_filesWrittenShort;
    // The current item's files that were removed, below the result folder, and why: the output
    // refused them (incomplete), or they held nothing recovered.
    struct RemovedFile
    {
        std::string Path;
        bool Incomplete;
    };
    std::vector<RemovedFile> m_removed;
};
