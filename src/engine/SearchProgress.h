#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/SearchTypes.h"

// A plain copy of the progress record, taken in one piece for display.
struct SearchProgressValues
{
    int32_t CancelFlag = 0;
    int32_t StopTaken = 0;
    int32_t StoppedMarker = 0;
    int32_t StageCode = 0;
    SearchMode Mode = SearchMode::FoldersAndDisks;
    DiskSourceKind TargetKind = DiskSourceKind::LogicalDisk;
    char DriveLetter = 0;
    std::wstring ImagePath;
    int32_t PhysicalDiskNumber = 0;
    std::wstring CurrentFolder;
    uint64_t StartTime = 0; // FILETIME of local time
    uint32_t LogicalDisksFound = 0;
    uint32_t FilesFound = 0;
    uint32_t FoldersFound = 0;
    uint32_t TargetIndex = 0;
    uint32_t TargetCount = 0;
    uint64_t MftEntriesScanned = 0;
    uint64_t MftEntryCount = 0;
    uint32_t FatFoldersFound = 0;
    uint64_t Position = 0;
    uint64_t Total = 0;
    double Percent = 0.0;
    int32_t DetermineFileTypes = 0;
    uint32_t DefaultSizeOfDeletedFileMB = 0;
    int32_t SkipTemporaryInternetFolders = 0;
    int32_t SkipTemporaryFolders = 0;
    int32_t SkipTemporaryFiles = 0;
    int32_t SkipOverwrittenFiles = 0;
    int32_t SkipFilesWithOverwrittenFirstCluster = 0;
    int32_t StepBarFlag = 0;

    // A whole-disk search stopped while it read analyses what it read: its page shows that
    // analysis, and a further stop ends it.
    bool IsAnalysingAfterStop() const { return StopTaken != 0 && CancelFlag == 0; }
};

// The progress of the running search. The scanning thread writes it while the interface thread
// reads it: every number is atomic, the two texts are guarded, and Snapshot() gives a whole copy.
struct SearchProgress
{
    // The cancel flag's values. A stop: every loop ends at its next test, but a Complete Search of
    // a whole disk stopped while it reads takes the stop (the flag is 0 again) and analyses what it
    // read, then gives the stop back. A full stop: nothing takes it (Back, a second stop).
    static constexpr int32_t kStop = 1;
    static constexpr int32_t kFullStop = 2;

    std::atomic<int32_t> CancelFlag{0};
    // 1 once a whole-disk search took a stop to analyse what it read, for the rest of the run.
    std::atomic<int32_t> StopTaken{0};
    std::atomic<int32_t> StoppedMarker{0};
    std::atomic<int32_t> StageCode{0};
    std::atomic<SearchMode> Mode{SearchMode::FoldersAndDisks};
    std::atomic<DiskSourceKind> TargetKind{DiskSourceKind::LogicalDisk};
    std::atomic<char> DriveLetter{0};
    std::atomic<int32_t> PhysicalDiskNumber{0};
    std::atomic<uint64_t> StartTime{0};
    std::atomic<uint32_t> LogicalDisksFound{0};
    std::atomic<uint32_t> FilesFound{0};
    std::atomic<uint32_t> FoldersFound{0};
    std::atomic<uint32_t> TargetIndex{0};
    std::atomic<uint32_t> TargetCount{0};
    std::atomic<uint64_t> MftEntriesScanned{0};
    std::atomic<uint64_t> MftEntryCount{0};
    std::atomic<uint32_t> FatFoldersFound{0};
    std::atomic<uint64_t> Position{0};
    std::atomic<uint64_t> Total{0};
    std::atomic<double> Percent{0.0};
    std::atomic<int32_t> DetermineFileTypes{0};
    std::atomic<uint32_t> DefaultSizeOfDeletedFileMB{0};
    std::atomic<int32_t> SkipTemporaryInternetFolders{0};
    std::atomic<int32_t> SkipTemporaryFolders{0};
    std::atomic<int32_t> SkipTemporaryFiles{0};
    std::atomic<int32_t> SkipOverwrittenFiles{0};
    std::atomic<int32_t> SkipFilesWithOverwrittenFirstCluster{0};
    std::atomic<int32_t> StepBarFlag{0};

    bool IsCancelled() const { return CancelFlag.load(std::memory_order_relaxed) != 0; }
    bool IsAnalysingAfterStop() const { return StopTaken.load() != 0 && !IsCancelled(); }

    // Asks the run to stop (the interface thread): a first stop may be taken for an analysis of
    // what was read; a stop asked while one is pending or taken is a full stop.
    void AskStop();
    // Asks the run to end without an analysis (the second stop, and Back).
    void AskFullStop();
    // Before a run starts (the interface thread): no stop asked, none taken.
    void ClearStop();
    // The scanning thread takes a pending stop (not a full one) to analyse what it read; false
    // when there is none to take. GiveBackStop ends the analysis: the run ends as stopped when a
    // stop was taken.
    bool TakeStop();
    // From now on until GiveBackStop a first stop is taken as it is asked (and one pending now is
    // taken): the analysis of what was read goes on as after a stop while reading, and a further
    // stop ends it.
    void TakeFirstStopAsAsked();
    void GiveBackStop();

    void SetImagePath(const std::wstring& path);
    void SetCurrentFolder(const std::wstring& folder);
    std::wstring ImagePath() const;
    std::wstring CurrentFolder() const;

    // Zeroes every field but the cancel flag: a stop asked for before a run starts must not be lost.
    void ClearKeepingCancel();

    SearchProgressValues Snapshot() const;

private:
    // Guards the moves of the stop between the interface and the scanning thread: every change of
    // the cancel flag is made under it, so that a stop being taken never overwrites a full stop.
    std::mutex m_stopLock;
    bool m_takesFirstStop = false;
    mutable std::mutex m_textLock;
    std::wstring m_imagePath;
    std::wstring m_currentFolder;
};
