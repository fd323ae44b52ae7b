/*
 * Moves a stop request between the interface thread and the scanning thread, and holds the run's
 * displayed texts. Every change of the cancel flag is made under the stop lock. A first stop sets
 * kStop, which the scanning thread may take for an analysis (TakeStop or TakeFirstStopAsAsked) and
 * later give back, while any further stop becomes a full stop that nothing takes. ClearStop comes
 * before a run, ClearKeepingCancel resets the record without losing an early stop, and Snapshot
 * copies everything for display.
 */
#include "engine/SearchProgress.h"

void SearchProgress::SetImagePath(const std::wstring& path)
{
    std::lock_guard lock(m_textLock);
    m_imagePath = path;
}

void SearchProgress::SetCurrentFolder(const std::wstring& folder)
{
    std::lock_guard lock(m_textLock);
    m_currentFolder = folder;
}

std::wstring SearchProgress::ImagePath() const
{
    std::lock_guard lock(m_textLock);
    return m_imagePath;
}

std::wstring SearchProgress::CurrentFolder() const
{
    std::lock_guard lock(m_textLock);
    return m_currentFolder;
}

void SearchProgress::AskStop()
{
    std::lock_guard lock(m_stopLock);
    // This is a first stop: none is pending and none has been taken.
    if (StopTaken == 0 && CancelFlag == 0) {
        // During an analysis started by TakeFirstStopAsAsked the stop is taken at once and the
        // flag stays 0, so the loops keep analysing until GiveBackStop.
        if (m_takesFirstStop)
            StopTaken = 1;
        else
            CancelFlag = kStop;
        return;
    }
    // A second stop, whether the first is still pending or already taken, ends everything, the
    // analysis included.
    CancelFlag = kFullStop;
}

void SearchProgress::AskFullStop()
{
    std::lock_guard lock(m_stopLock);
    CancelFlag = kFullStop;
}

bool SearchProgress::TakeStop()
{
    std::lock_guard lock(m_stopLock);
    // A full stop, or no stop at all, is not taken, because the run must end.
    if (CancelFlag != kStop)
        return false;
    // Marked first: the interface never sees the flag cleared without the stop being known taken.
    StopTaken = 1;
    CancelFlag = 0;
    return true;
}

void SearchProgress::TakeFirstStopAsAsked()
{
    std::lock_guard lock(m_stopLock);
    m_takesFirstStop = true;
    // A stop asked before this call is taken now, as if it had been asked afterwards.
    if (CancelFlag == kStop) {
        StopTaken = 1;
        CancelFlag = 0;
    }
}

void SearchProgress::ClearStop()
{
    std::lock_guard lock(m_stopLock);
    m_takesFirstStop = false;
    StopTaken = 0;
    CancelFlag = 0;
}

void SearchProgress::GiveBackStop()
{
    std::lock_guard lock(m_stopLock);
    m_takesFirstStop = false;
    // A further stop asked during the analysis stays as it is.
    if (StopTaken != 0 && CancelFlag == 0)
        CancelFlag = kStop;
}

void SearchProgress::ClearKeepingCancel()
{
    {
        std::lock_guard lock(m_stopLock);
        m_takesFirstStop = false;
        StopTaken = 0;
    }
    // These stores are made outside the locks and each is atomic on its own, so a reader may see
    // the reset only partly done.
    StoppedMarker = 0;
    StageCode = 0;
    Mode = SearchMode::FoldersAndDisks;
    TargetKind = DiskSourceKind::LogicalDisk;
    DriveLetter = 0;
    PhysicalDiskNumber = 0;
    StartTime = 0;
    LogicalDisksFound = 0;
    FilesFound = 0;
    FoldersFound = 0;
    TargetIndex = 0;
    TargetCount = 0;
    MftEntriesScanned = 0;
    MftEntryCount = 0;
    FatFoldersFound = 0;
    Position = 0;
    Total = 0;
    Percent = 0.0;
    DetermineFileTypes = 0;
    DefaultSizeOfDeletedFileMB = 0;
    SkipTemporaryInternetFolders = 0;
    SkipTemporaryFolders = 0;
    SkipTemporaryFiles = 0;
    SkipOverwrittenFiles = 0;
    SkipFilesWithOverwrittenFirstCluster = 0;
    StepBarFlag = 0;
    std::lock_guard lock(m_textLock);
    m_imagePath.clear();
    m_currentFolder.clear();
}

SearchProgressValues SearchProgress::Snapshot() const
{
    SearchProgressValues v;
    // Each number is loaded on its own, so the copy may mix moments, and only the two texts are
    // copied together under one lock.
    v.CancelFlag = CancelFlag;
    v.StopTaken = StopTaken;
    v.StoppedMarker = StoppedMarker;
    v.StageCode = StageCode;
    v.Mode = Mode;
    v.TargetKind = TargetKind;
    v.DriveLetter = DriveLetter;
    v.PhysicalDiskNumber = PhysicalDiskNumber;
    v.StartTime = StartTime;
    v.LogicalDisksFound = LogicalDisksFound;
    v.FilesFound = FilesFound;
    v.FoldersFound = FoldersFound;
    v.TargetIndex = TargetIndex;
    v.TargetCount = TargetCount;
    v.MftEntriesScanned = MftEntriesScanned;
    v.MftEntryCount = MftEntryCount;
    v.FatFoldersFound = FatFoldersFound;
    v.Position = Position;
    v.Total = Total;
    v.Percent = Percent;
    v.DetermineFileTypes = DetermineFileTypes;
    v.DefaultSizeOfDeletedFileMB = DefaultSizeOfDeletedFileMB;
    v.SkipTemporaryInternetFolders = SkipTemporaryInternetFolders;
    v.SkipTemporaryFolders = SkipTemporaryFolders;
    v.SkipTemporaryFiles = SkipTemporaryFiles;
    v.SkipOverwrittenFiles = SkipOverwrittenFiles;
    v.SkipFilesWithOverwrittenFirstCluster = SkipFilesWithOverwrittenFirstCluster;
    v.StepBarFlag = StepBarFlag;
    std::lock_guard lock(m_textLock);
    v.ImagePath = m_imagePath;
    v.CurrentFolder = m_currentFolder;
    return v;
}
