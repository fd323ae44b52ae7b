/*
 * Runs one search at a time. Run takes the run lock, resets progress and the cluster bitmap, and
 * creates a result set that it appends to the shared list at once. It then reads the search
 * preferences from the registry and calls the driver chosen by the selection's method. Drivers
 * report progress and items through the callbacks Run stored, and note unreadable sources and
 * sectors into the current set. SetDriver can replace a method's driver before a run.
 */
#include "engine/SearchEngine.h"

#include <algorithm>
#include <cctype>

#include "disk/LogicalDisk.h"
#include "foundation/DisplayTexts.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "foundation/Win32Exception.h"
#include "platform/Clock.h"

namespace {

const wchar_t* const SearchPreferencesKey = L"Options\\Preferences\\Search";

uint32_t ReadDword(CRegistrySettings& settings, const wchar_t* name)
{
    uint32_t value = 0;
    // Any failed read gives 0, so a missing preference counts as off.
    if (settings.GetDword(SearchPreferencesKey, name, value) != 0)
        return 0;
    return value;
}

} // namespace

CSearchEngine::CSearchEngine(const SearchSelection& selection, ResultSetList& resultSets,
                             ScannedSourceList& scannedSources, CRegistrySettings& settings)
    : Selection(selection), ResultSets(resultSets), ScannedSources(scannedSources), Settings(settings),
      m_drivers(BuiltInSearchDrivers())
{
    // The engine starts from the same cleared state that each Run begins with.
    Reset();
}

CSearchEngine::~CSearchEngine() = default;

void CSearchEngine::SetDriver(SearchMethod method, SearchDriver driver)
{
    // at throws for a method outside the four-entry table.
    m_drivers.at(static_cast<size_t>(method)) = std::move(driver);
}

void CSearchEngine::Cancel()
{
    // Only asks the progress to stop and returns without waiting for the run.
    Progress.AskStop();
}

void CSearchEngine::Reset()
{
    Progress.ClearKeepingCancel();
    FreeBitmaps();
}

void CSearchEngine::FreeBitmaps()
{
    ClaimedClusters.Free();
    // The counter is reset together with the bitmap, both at each Reset and after each run.
    NamelessFileCounter = 0;
}

void CSearchEngine::ReportProgress()
{
    if (m_progressCallback)
        m_progressCallback(&Progress);
}

void CSearchEngine::ReportItem(FoundItem& item)
{
    // The set pointer is null until the first Run has created one.
    if (m_itemCallback)
        m_itemCallback(CurrentResultSet.get(), &item);
}

void CSearchEngine::NoteUnreadableSource(const DiskSource& source, int error)
{
    // An error of 0 is not noted, and nothing is noted when no run has created a set.
    if (error != 0 && CurrentResultSet)
        CurrentResultSet->NoteUnreadableSource(source, error);
}

namespace {

// Bytes a disk's log counted as unreadable, as whole 512-byte sectors.
void NoteUnreadableBytes(ResultSet& run, const DiskSource& source, uint64_t bytes)
{
    if (bytes != 0)
        run.NoteUnreadableSectors(source, (bytes + 511) / 512, theLog.IsOpen());
}

} // namespace

void CSearchEngine::NoteUnreadableSectors(const DiskSource& source, const CPhysicalDisk& disk)
{
    if (CurrentResultSet)
        NoteUnreadableBytes(*CurrentResultSet, source, disk.UnreadableRuns().UnreadableBytes());
}

void CSearchEngine::NoteUnreadableSectors(const DiskSource& source, const CLogicalDisk& disk)
{
    // A partition or a whole disk is read through the disk it lies on.
    if (CurrentResultSet)
        NoteUnreadableBytes(*CurrentResultSet, source,
                            disk.UnreadableRuns().UnreadableBytes() +
                                disk.PhysicalDisk.UnreadableRuns().UnreadableBytes());
}

bool CSearchEngine::IsSearchableFileSystem(FileSystemKind kind)
{
    return kind == FileSystemKind::NTFS || kind == FileSystemKind::FAT16 || kind == FileSystemKind::FAT32;
}

void CSearchEngine::PassOverUnsearchable(const DiskSource& source)
{
    CLogicalDisk probe;
    // A volume whose boot sector failed opens as one of an unknown file system, and says why.
    if (probe.Open(source) == 0 ? probe.GetFileSystem() == FileSystemKind::Unknown && probe.OpenError() != 0
                                : probe.OpenError() != 0) {
        NoteUnreadableSource(source, probe.OpenError());
        return;
    }
    // Upper-cased for the log; a zero drive letter prints as '?'.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(source.DriveLetter)));
    theLog.Printf("Unknown file system (%x) of logical disk %c:", static_cast<unsigned>(source.FileSystem),
                  letter != 0 ? letter : '?');
}

void CSearchEngine::AnnounceStage(SearchStage stage)
{
    // Before the analysis stages, the step bar flag is cleared for the announcement and set to 1
    // for running; from AnalyzeFoundData1 on it is left as it was. Each call reports twice, first
    // the announced code and then the running code.
    const bool analysis = stage >= SearchStage::AnalyzeFoundData1;
    if (!analysis)
        Progress.StepBarFlag = 0;
    Progress.StageCode = StageAnnouncedCode(stage);
    ReportProgress();
    Progress.StageCode = StageRunningCode(stage);
    if (!analysis)
        Progress.StepBarFlag = 1;
    ReportProgress();
}

void CSearchEngine::ReadSearchPreferences()
{
    Progress.DetermineFileTypes = static_cast<int32_t>(ReadDword(Settings, L"Determine files types"));
    // Stored in kilobytes; the search works in megabytes, 1 to 32.
    const uint32_t megabytes = ReadDword(Settings, L"Default size of deleted file") / 1024;
    // Kilobytes become whole megabytes, then clamped: 5120 gives 5, 0 or a missing value gives 1,
    // and 65536 gives 64, which becomes 32.
    Progress.DefaultSizeOfDeletedFileMB = std::clamp<uint32_t>(megabytes, 1, 32);
    Progress.SkipTemporaryInternetFolders =
        static_cast<int32_t>(ReadDword(Settings, L"Skip temporary Internet folders"));
    Progress.SkipTemporaryFolders = static_cast<int32_t>(ReadDword(Settings, L"Skip temporary folders"));
    Progress.SkipTemporaryFiles = static_cast<int32_t>(ReadDword(Settings, L"Skip temporary files"));
    Progress.SkipOverwrittenFiles = static_cast<int32_t>(ReadDword(Settings, L"Skip overwritten files"));
    Progress.SkipFilesWithOverwrittenFirstCluster =
        static_cast<int32_t>(ReadDword(Settings, L"Skip files with overwritten first cluster"));
}

int32_t CSearchEngine::Run(SearchProgressCallback progressCallback, AddItemCallback itemCallback)
{
    // A second caller blocks here until the running search returns.
    const std::lock_guard<std::mutex> oneRunAtATime(m_runLock);
    // A processor fault while disk data is examined costs the record, cluster or sector it came
    // from, not the program: the scanners' guarded blocks catch it as an exception.
    InstallSeTranslator();
    theLog.IndentLevel = 0;
    Reset();
    m_progressCallback = std::move(progressCallback);
    m_itemCallback = std::move(itemCallback);

    const int64_t startedAt = ondrevo::platform::MonotonicMilliseconds();
    // The set exists before the driver runs, so every item lands in it, and it is in the shared
    // list at once, so the interface sees the run as it starts.
    CurrentResultSet = std::make_shared<ResultSet>(GetCurrentFileTime());
    ResultSets.Append(CurrentResultSet);
    Progress.StartTime = CurrentResultSet->StartTime;

    ReadSearchPreferences();
    // A null item announces the new set before any item arrives.
    if (m_itemCallback)
        m_itemCallback(CurrentResultSet.get(), nullptr);

    int result = 0;
    const SearchDriver& driver = m_drivers.at(static_cast<size_t>(Selection.CurrentSearchMethod));
    // Any exception from a driver ends the run with result 0 and a logged internal error; an empty
    // driver slot is only logged.
    try {
        if (driver)
            result = driver(*this);
        else
            theLog.Printf("Search method %d is not available in this build",
                          static_cast<int>(Selection.CurrentSearchMethod));
    } catch (...) {
        theLog.IndentLevel = 0;
        theLog.Printf("Internal error!");
        result = 0;
    }

    // Measured on a monotonic clock, so changes to the wall clock do not affect it; truncated to
    // whole seconds.
    const int64_t elapsedSeconds = (ondrevo::platform::MonotonicMilliseconds() - startedAt) / 1000;
    std::wstring elapsed;
    FormatTimeSpan(static_cast<uint64_t>(elapsedSeconds), elapsed);
    theLog.PrintfW(L"Time elapsed: %ls", elapsed.c_str());

    // A final progress report follows only when the driver returned 0 and the run was not
    // cancelled.
    if (result == 0 && !Progress.IsCancelled())
        ReportProgress();
    FreeBitmaps();
    // Returns 0 whatever the driver returned.
    return 0;
}
