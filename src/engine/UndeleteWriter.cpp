#include "engine/UndeleteWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "disk/LogicalDisk.h"
#include "engine/FoundItemData.h"
#include "filesystems/FatChain.h"
#include "filesystems/MFTEntry.h"
#include "foundation/DisplayTexts.h"
#include "foundation/LogFile.h"
#include "foundation/ProgramInfo.h"
#include "foundation/RegistrySettings.h"
#include "platform/ErrorText.h"
#include "platform/TextEncoding.h"

namespace {

// Held for the whole of a run, by every writer: the result folder takes one run at a time.
std::mutex g_undeleteRunLock;

// Sectors per read of a physical-disk item.
constexpr uint32_t kSectorBlock = 2048;

// The source name (before the first colon) and the path below the source root (after it).
void SplitFolderPath(const std::wstring& folderPath, std::wstring& sourceName, std::wstring& belowRoot)
{
    const size_t colon = folderPath.find(L':');
    sourceName = colon == std::wstring::npos ? std::wstring() : folderPath.substr(0, colon);
    belowRoot = colon == std::wstring::npos ? folderPath : folderPath.substr(colon + 1);
}

constexpr const char* kStoppedProblem = "the undelete was stopped while it was being written";

// Bytes in the output so far (a cancel is only a failure when it cut the file short).
uint64_t FileSize(const COutputFile& file)
{
    struct stat info
    {
    };
    return ::fstat(file.Fd(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

FoundItemPlace Place(const FoundItem& item)
{
    return {item.Size, item.Deleted, item.FirstCluster, item.MftRecord};
}

void LogWriteFailure(const std::string& path, int error)
{
    theLog.Printf("Error writing data to the file \"%s\" (errno = %d)", path.c_str(), error);
}

// Runs of unreadable sectors named in an item's reason; the rest are counted.
constexpr size_t kRunsNamed = 3;

uint64_t RunBytes(const std::vector<UnreadableRun>& runs)
{
    uint64_t bytes = 0;
    for (const UnreadableRun& run : runs)
        bytes += run.End - run.Start;
    return bytes;
}

// Why an item whose file holds zeros for unreadable sectors failed: runs are byte ranges of the
// source named by what ("the volume", "the disk"), as the disk's own "Could not read sectors" line
// counts them.
std::string UnreadableReason(const std::vector<UnreadableRun>& runs, const char* what)
{
    std::string reason = "it has unreadable sectors (";
    if (runs.empty()) {
        reason += std::string("see the \"Could not read sectors\" lines of ") + what;
    } else {
        constexpr uint64_t kSector = 512;
        for (size_t i = 0; i < runs.size() && i < kRunsNamed; ++i) {
            reason += i == 0 ? "sectors " : ", ";
            reason += std::to_string(runs[i].Start / kSector) + " to " +
                      std::to_string((runs[i].End + kSector - 1) / kSector - 1);
        }
        if (runs.size() > kRunsNamed)
            reason += " and " + std::to_string(runs.size() - kRunsNamed) + " more runs";
        reason += std::string(" of ") + what + ", " + std::to_string(RunBytes(runs)) + " bytes";
    }
    return reason + "); zeros stand in for them";
}

// The item as the search found it: its folder path and name.
std::wstring ItemPath(const FoundItem& item)
{
    std::wstring path = item.FolderPath;
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path + item.Name;
}

// A path below the result folder as a path of the system.
std::string ResultFolderPath(const std::wstring& resultFolder, const std::string& below)
{
    std::string path = ondrevo::WideToUtf8(resultFolder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + below;
}

// Names a named stream in an item's reason.
std::string StreamSuffix(const std::wstring& stream)
{
    return stream.empty() ? std::string() : " in the stream \"" + ondrevo::WideToUtf8(stream) + "\"";
}

// Whether a FAT cluster ends past what the volume holds.
bool ClusterPastVolumeEnd(const CLogicalDisk& disk, uint64_t cluster)
{
    if (cluster < 2 || disk.SectorSize == 0)
        return false;
    const uint64_t sector = (cluster - 2) * disk.SectorsPerCluster + disk.FirstDataSector;
    return sector + disk.SectorsPerCluster > disk.Size / disk.SectorSize;
}

} // namespace

void UndeleteProgress::Reset()
{
    Stopped = 0;
    StartTime = 0;
    FilesToDo = 0;
    BytesToDo = 0;
    FilesDone = 0;
    BytesDone = 0;
    FilesWithHoles = 0;
    FilesFailed = 0;
}

CUndeleteWriter::CUndeleteWriter(ResultSetList& resultSets, ScannedSourceList& scannedSources,
                                 CRegistrySettings& settings)
    : m_resultSets(resultSets), m_scannedSources(scannedSources), m_settings(settings)
{
}

int CUndeleteWriter::Run(UndeleteProgressCallback callback, uint32_t filesToDo, uint64_t bytesToDo)
{
    const std::lock_guard<std::mutex> oneRunAtATime(g_undeleteRunLock);
    Progress.Reset();
    m_callback = std::move(callback);
    Progress.FilesToDo = filesToDo;
    Progress.BytesToDo = bytesToDo;
    Progress.StartTime = GetCurrentFileTime();

    m_resultFolder.clear();
    m_settings.GetString(L"Options\\Last Settings", L"Result Folder", m_resultFolder);
    m_shortName = theProgramInfo.GetValue("ProgramShortName");
    if (m_shortName.empty())
        m_shortName = L"OVQ";

    {
        const std::lock_guard<std::mutex> hold(m_holesLock);
        m_filesWithHoles.clear();
        m_filesWrittenShort.clear();
    }

    theLog.Printf("Undeleting files");
    theLog.Indent();
    const bool outputOpen = m_output.Open(ondrevo::WideToUtf8(m_resultFolder));
    if (!outputOpen)
        theLog.PrintfW(L"Could not open the result folder \"%ls\" (errno = %d)", m_resultFolder.c_str(),
                       errno);

    // Streams are never written as alternate streams: Linux file systems keep none.
    // Each source gets a disk of its own: what one disk remembers of its unreadable sectors
    // never stands for another's.
    auto disk = std::make_unique<CLogicalDisk>();
    disk->SetStopFlag(&Progress.Cancel);
    // The open source is tracked by its index: two sources may share a name.
    int32_t openSource = -1;
    bool sourceOpen = false;
    bool lastOpenFailed = false;
    for (const auto& set : m_resultSets.All()) {
        for (size_t index = 0; index < set->Count() && Progress.Cancel == 0; ++index) {
            const FoundItem& item = set->At(index);
            if (!item.Selected || item.IsFolder)
                continue;
            if (m_callback)
                m_callback(&Progress);
            m_problem.clear();
            m_itemZeros = false;
            m_itemShort = false;
            m_removed.clear();
            m_itemPath.clear();
            m_outputError = 0;
            if (!sourceOpen || item.SourceIndex != openSource) {
                if (sourceOpen)
                    disk->Close();
                disk = std::make_unique<CLogicalDisk>();
                disk->SetStopFlag(&Progress.Cancel);
                sourceOpen = OpenSource(*disk, item.SourceIndex);
                lastOpenFailed = !sourceOpen;
                if (!sourceOpen) {
                    theLog.Printf("Could not open logical disk");
                    NoteProblem("its disk could not be opened");
                    LogFailedItem(item);
                    ++Progress.FilesFailed;
                    continue;
                }
                openSource = item.SourceIndex;
            }
            std::wstring sourceName, belowRoot;
            SplitFolderPath(item.FolderPath, sourceName, belowRoot);
            if (sourceName.empty())
                sourceName = disk->GetSourceName();
            if (!outputOpen) {
                NoteProblem("the result folder could not be opened");
                LogFailedItem(item);
                ++Progress.FilesFailed;
                continue;
            }
            switch (WriteItem(*disk, item, sourceName)) {
            case ItemOutcome::Whole:
                ++Progress.FilesDone;
                Progress.BytesDone += item.Size;
                break;
            case ItemOutcome::WithHoles: {
                const std::lock_guard<std::mutex> hold(m_holesLock);
                const std::string path = ResultFolderPath(m_resultFolder, m_itemPath);
                if (m_itemShort)
                    m_filesWrittenShort.push_back(path);
                if (m_itemZeros || !m_itemShort)
                    m_filesWithHoles.push_back(path);
                ++Progress.FilesWithHoles;
                break;
            }
            case ItemOutcome::Failed:
                ++Progress.FilesFailed;
                break;
            }
        }
    }
    if (sourceOpen)
        disk->Close();
    theLog.Unindent();
    if (Progress.Cancel == 0 && !lastOpenFailed && m_callback)
        m_callback(&Progress);
    if (Progress.FilesFailed != 0)
        return UndeleteSomeFailed;
    return Progress.FilesWithHoles == 0 ? UndeleteAllWritten : UndeleteSomeWithHoles;
}

std::vector<std::string> CUndeleteWriter::FilesWithHoles() const
{
    const std::lock_guard<std::mutex> hold(m_holesLock);
    return m_filesWithHoles;
}

std::vector<std::string> CUndeleteWriter::FilesWrittenShort() const
{
    const std::lock_guard<std::mutex> hold(m_holesLock);
    return m_filesWrittenShort;
}

void CUndeleteWriter::LogUnreadableRuns(CLogicalDisk& disk)
{
    disk.UnreadableRuns().Flush();
    disk.PhysicalDisk.UnreadableRuns().Flush();
}

bool CUndeleteWriter::OpenSource(CLogicalDisk& disk, int32_t sourceIndex)
{
    DiskSource source;
    if (!m_scannedSources.Get(sourceIndex, source) || disk.Open(source) != 0)
        return false;
    if (disk.FileSystem == FileSystemKind::FAT16 || disk.FileSystem == FileSystemKind::FAT32)
        disk.ReadFAT();
    return true;
}

CUndeleteWriter::ItemOutcome CUndeleteWriter::WriteItem(CLogicalDisk& disk, const FoundItem& item,
                                                        const std::wstring& sourceName)
{
    std::wstring ignored, belowRoot;
    SplitFolderPath(item.FolderPath, ignored, belowRoot);
    const size_t limit = m_output.NameLimit();
    std::vector<std::string> folders{SafeOutputName(m_shortName + L"_UNDELETED", limit),
                                     SafeOutputName(sourceName, limit)};
    for (std::string& part : SafeOutputFolders(belowRoot, limit))
        folders.push_back(std::move(part));

    const bool debug = theLog.IsDebugMode();
    if (debug) {
        const bool endsWithSeparator = !item.FolderPath.empty() && item.FolderPath.back() == L'\\';
        theLog.PrintfW(endsWithSeparator ? L"Undeleting file: %ls%ls" : L"Undeleting file: %ls\\%ls",
                       item.FolderPath.c_str(), item.Name.c_str());
        theLog.Indent();
    }
    int result = -1;
    // The code by which the writer tells a file that was written with zeros for unreadable sectors.
    int holesCode = 0;
    if (!m_output.EnterFolder(folders)) {
        const int error = errno;
        std::string path;
        for (const std::string& part : folders)
            path += part + "/";
        theLog.Printf("Could not create path \"%s\" (errno = %d)", path.c_str(), error);
        NoteProblem(ondrevo::platform::SystemErrorText(error));
    } else {
        const std::string name = SafeOutputName(item.Name, limit);
        const bool wholeDisk =
            disk.Kind == DiskSourceKind::PhysicalDisk || disk.Kind == DiskSourceKind::PhysicalDiskImage;
        if (!wholeDisk && item.MftRecord != 0) {
            result = WriteNtfsFile(disk, item, name);
            holesCode = -6;
        } else if (COutputFile file = CreateOutput(name); file.IsOpen()) {
            m_recovered = false;
            result = wholeDisk ? WriteSectors(file, disk, item) : WriteFatFile(file, disk, item);
            const bool kept = FinishOutput(file, result != 0, m_recovered);
            if (!kept && result == 0)
                result = -4;
            // A file that got no byte from its source was removed: it is not written.
            holesCode = kept && m_recovered ? -3 : 0;
        }
    }
    if (debug)
        theLog.Unindent();
    LogUnreadableRuns(disk);
    if (result == 0)
        return ItemOutcome::Whole;
    if (holesCode != 0 && result == holesCode) {
        LogItemWithHoles(item);
        return ItemOutcome::WithHoles;
    }
    LogFailedItem(item);
    return ItemOutcome::Failed;
}

COutputFile CUndeleteWriter::CreateOutput(const std::string& name)
{
    COutputFile file = m_output.CreateFile(name);
    if (file.IsOpen() && m_itemPath.empty())
        m_itemPath = file.Path();
    if (!file.IsOpen()) {
        const int error = errno;
        theLog.Printf("Could not create file! GetLastError = %d. File path = \"%s\"", error, name.c_str());
        NoteProblem(ondrevo::platform::SystemErrorText(error));
    }
    return file;
}

void CUndeleteWriter::NoteProblem(const std::string& reason)
{
    if (m_problem.empty())
        m_problem = reason;
}

void CUndeleteWriter::NoteOutputRefused(int error)
{
    // A write that took nothing and gave no reason.
    if (error == 0)
        error = EIO;
    if (m_outputError == 0)
        m_outputError = error;
    NoteProblem(ondrevo::platform::SystemErrorText(error));
}

bool CUndeleteWriter::FinishOutput(COutputFile& file, bool failed, bool recovered)
{
    // Some file systems tell of a failed write only when the file is closed.
    if (m_outputError == 0 && !file.Close())
        NoteOutputRefused(errno);
    const bool refused = m_outputError != 0;
    const bool incomplete = refused;
    m_outputError = 0;
    // A file of a failed item that holds nothing of it would only look recovered.
    if (!incomplete && (!failed || recovered))
        return true;
    const std::string path = file.Path();
    if (m_output.Remove(file))
        m_removed.push_back({path, incomplete});
    else
        theLog.Printf(incomplete ? "Could not remove the incomplete file \"%s\" (%s)"
                                 : "Could not remove the file \"%s\" that holds nothing recovered (%s)",
                      path.c_str(), ondrevo::platform::SystemErrorText(errno).c_str());
    return !refused;
}

int CUndeleteWriter::EndedShort(uint64_t written, uint64_t size, const char* source)
{
    if (Progress.Cancel != 0) {
        NoteProblem(kStoppedProblem);
        return -5;
    }
    NoteProblem(std::string("the ") + source + " ends after " + std::to_string(written) + " of its " +
                std::to_string(size) + " bytes");
    return -6;
}

void CUndeleteWriter::NoteNtfsProblem(int rc, const std::vector<UnreadableRun>& unreadable,
                                      const CLogicalDisk& disk)
{
    const uint64_t clusterSectors = disk.SectorsPerCluster;
    if (rc == -1)
        NoteProblem("there was no memory to read it");
    else if (rc == -2 && unreadable.empty() && disk.ClaimedClusterCount > disk.ClusterCount)
        NoteProblem(
            "some of its data is not on the volume (its runs point past where the volume ends, at its "
            "sector " +
            std::to_string(disk.ClusterCount * clusterSectors) + " of the " +
            std::to_string(disk.ClaimedClusterCount * clusterSectors) +
            " its boot sector states, or map none of it); zeros stand in for it");
    else if (rc == -2 && unreadable.empty())
        NoteProblem("some of its data is not on the volume (its runs point past it, or map none of it); "
                    "zeros stand in for it");
    else if (rc == -2)
        NoteProblem(UnreadableReason(unreadable, "the volume"));
    else
        NoteProblem("its data could not be written (rc = " + std::to_string(rc) + ")");
}

void CUndeleteWriter::LogItemWithHoles(const FoundItem& item)
{
    theLog.PrintfW(L"Undeleted \"%ls\", but %ls", ItemPath(item).c_str(),
                   ondrevo::Utf8ToWide(m_problem).c_str());
}

void CUndeleteWriter::LogFailedItem(const FoundItem& item)
{
    const std::wstring path = ItemPath(item);
    std::wstring reason = ondrevo::Utf8ToWide(m_problem.empty() ? "it could not be written" : m_problem);
    for (const RemovedFile& removed : m_removed)
        reason += (removed.Incomplete ? L". The incomplete file \"" : L". The file \"") +
                  ondrevo::Utf8ToWide(removed.Path) +
                  (removed.Incomplete ? L"\" was removed" : L"\" held nothing recovered and was removed");
    theLog.PrintfW(L"Could not undelete \"%ls\": %ls", path.c_str(), reason.c_str());
}

int CUndeleteWriter::WriteSectors(COutputFile& file, CLogicalDisk& disk, const FoundItem& item)
{
    const uint64_t sectorSize = disk.SectorSize ? disk.SectorSize : 512;
    // The disk as it was searched, cut to what it holds now.
    const uint64_t diskBytes =
        disk.PhysicalDisk.IsOpen() ? std::min(disk.Size, disk.PhysicalDisk.GetSize()) : disk.Size;
    const uint64_t diskSectors = diskBytes / sectorSize;
    std::vector<uint8_t> block(sectorSize * kSectorBlock);
    std::vector<UnreadableRun> unreadable; // byte ranges of the disk, merged across blocks
    std::vector<UnreadableRun> failed;
    int readError = 0;
    uint64_t written = 0;
    uint64_t sector = item.FirstCluster;
    // Reads that would pass the disk end are cut there, and the file ends with the disk.
    while (written < item.Size && Progress.Cancel == 0 && sector < diskSectors) {
        const uint64_t bytes = std::min<uint64_t>(block.size(), item.Size - written);
        const auto count = static_cast<uint32_t>(
            std::min<uint64_t>((bytes + sectorSize - 1) / sectorSize, diskSectors - sector));
        const uint64_t available = std::min<uint64_t>(bytes, count * sectorSize);
        // A failed read leaves zeros, never an earlier block's bytes.
        std::fill(block.begin(), block.end(), 0);
        // The disk's read keeps every sector that reads: only the unreadable ones stay zeros.
        const int rc = disk.ReadSectors(sector, count, block.data(), &failed);
        uint64_t lost = 0;
        if (rc == SectorsUnreadable) {
            const uint64_t start = sector * sectorSize;
            for (const UnreadableRun& run : failed) {
                if (run.Start >= available)
                    continue;
                const UnreadableRun inFile{start + run.Start, start + std::min(run.End, available),
                                           run.Error};
                lost += inFile.End - inFile.Start;
                if (!unreadable.empty() && unreadable.back().End == inFile.Start)
                    unreadable.back().End = inFile.End;
                else
                    unreadable.push_back(inFile);
            }
        } else if (rc != 0) {
            readError = rc;
            lost = available;
        }
        if (lost < available)
            m_recovered = true;
        if (!file.Write(block.data(), available)) {
            const int error = errno;
            NoteOutputRefused(error);
            LogWriteFailure(file.Path(), error);
            return -4;
        }
        written += available;
        sector += count;
    }
    if (written < item.Size)
        return EndedShort(written, item.Size, "disk");
    m_itemZeros = !unreadable.empty() || readError != 0;
    if (!unreadable.empty())
        NoteProblem(UnreadableReason(unreadable, "the disk"));
    else if (readError != 0)
        NoteProblem("some of its sectors could not be read (rc = " + std::to_string(readError) +
                    "); zeros stand in for them");
    return unreadable.empty() && readError == 0 ? 0 : -3;
}

int CUndeleteWriter::WriteFatFile(COutputFile& file, CLogicalDisk& disk, const FoundItem& item)
{
    if (item.Size == 0)
        return 0;
    // FAT files stop below 4 GiB; a larger size is damage and is cut to what the format can hold.
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(item.Size, UINT32_MAX));
    CFoundItemData data(disk, Place(item), Progress.Cancel);
    std::vector<UnreadableRun> unreadable;
    const int rc = data.WriteFat(file.Fd(), &unreadable);
    // The copy writes what it read, zeros for unreadable sectors; any other failed read ends it.
    const uint64_t written = FileSize(file);
    m_recovered = written > RunBytes(unreadable);
    if (rc == kFatOutputWriteFailed) {
        const int error = errno;
        NoteOutputRefused(error);
        LogWriteFailure(file.Path(), error);
        return -4;
    }
    // A deleted file's next cluster may lie past what the volume holds (a volume cut short).
    const uint64_t clusterBytes = uint64_t(disk.SectorsPerCluster) * disk.SectorSize;
    const bool pastVolumeEnd = item.Deleted && clusterBytes != 0 &&
                               ClusterPastVolumeEnd(disk, item.FirstCluster + written / clusterBytes);
    if (rc != 0 && rc != kFatSectorsUnreadable && !pastVolumeEnd) {
        NoteProblem("its clusters could not be read (rc = " + std::to_string(rc) + ")");
        return -7;
    }
    // A deleted file's clusters run out with the volume (a copy cut short): what the volume holds
    // stays, as a file with unreadable parts, when any byte of it was read. A live file's chain can
    // end, or come back on itself, before its size.
    if (written < size && pastVolumeEnd && m_recovered && Progress.Cancel == 0) {
        m_itemShort = true;
        m_itemZeros = rc == kFatSectorsUnreadable;
        NoteProblem("the volume ends after " + std::to_string(written) + " of its " + std::to_string(size) +
                    " bytes, at its sector " +
                    std::to_string(disk.SectorSize ? disk.Size / disk.SectorSize : 0) +
                    "; the rest is not on it");
        if (rc == kFatSectorsUnreadable)
            NoteProblem(UnreadableReason(unreadable, "the volume"));
        return -3;
    }
    if (written < size)
        return EndedShort(written, size, item.Deleted ? "volume" : "cluster chain");
    if (rc == kFatSectorsUnreadable) {
        m_itemZeros = true;
        NoteProblem(UnreadableReason(unreadable, "the volume"));
        return -3;
    }
    return 0;
}

bool CUndeleteWriter::StreamIsHeld(CMFTEntry& entry, const std::wstring& stream)
{
    const CMFTEntry::StreamHold hold = entry.StreamHeldBytes(stream);
    if (hold.Held != 0 || hold.Stated == 0)
        return true;
    // All of it would be zeros, as many as the record states: the item fails before anything is written.
    NoteProblem("its record states " + std::to_string(hold.Stated) + " bytes, but " +
                (hold.Resident ? std::string("its attribute holds none of them")
                               : "no run maps any of them (its runs map " + std::to_string(hold.Mapped) +
                                     " bytes, " + std::to_string(hold.Initialized) + " initialised)") +
                StreamSuffix(stream));
    return false;
}

void CUndeleteWriter::NoteStreamHeld(CMFTEntry& entry, const std::wstring& stream, uint64_t written)
{
    const CMFTEntry::StreamHold hold = entry.StreamHeldBytes(stream);
    std::string what = "its record states " + std::to_string(hold.Stated) + " bytes";
    if (hold.Resident)
        what += ", more than its attribute holds (" + std::to_string(hold.Mapped) + " bytes)";
    else
        what += ", more than its runs map (" + std::to_string(hold.Mapped) + " bytes; " +
                std::to_string(hold.Allocated) + " allocated, " + std::to_string(hold.Initialized) +
                " initialised)";
    NoteProblem(what + ": " + std::to_string(written) + " bytes were written" + StreamSuffix(stream));
    m_itemShort = true;
}

int CUndeleteWriter::WriteNtfsFile(CLogicalDisk& disk, const FoundItem& item, const std::string& name)
{
    const auto recordNumber = static_cast<long long>(item.MftRecord);
    CFoundItemData data(disk, Place(item), Progress.Cancel);
    int rc = data.ReadRecord();
    if (rc != 0) {
        theLog.Printf("Could not read MFT entry number %lld (rc = %d)", recordNumber, rc);
        NoteProblem("its MFT record could not be read");
        return -1;
    }
    rc = data.ParseRecord();
    if (rc != 0) {
        theLog.Printf("Error parsing MFT entry %lld (rc = %d)", recordNumber, rc);
        NoteProblem("its MFT record could not be parsed");
        return -2;
    }
    CMFTEntry& entry = data.Record();
    if (!StreamIsHeld(entry, std::wstring()))
        return -4;
    COutputFile file = CreateOutput(name);
    if (!file.IsOpen())
        return -3;
    // The sectors named for this item are those its data and streams meet.
    entry.ClearVolumeUnread();
    // The record's times go on after the data, inside the write.
    bool recovered = false;
    rc = entry.WriteDataToFile(file.Fd(), &Progress.Cancel, &recovered);
    m_itemZeros = rc == -2;
    int writeError = rc == -3 ? errno : 0;
    if (rc == -3)
        NoteOutputRefused(writeError);
    const uint64_t written = FileSize(file);
    const bool cutShort = Progress.Cancel != 0 && written < entry.MappedStreamBytes(std::wstring());
    // A size the record states past what it holds: the held part is written.
    if (rc == -5 && !cutShort) {
        NoteStreamHeld(entry, std::wstring(), written);
        rc = -2;
    }
    if (!FinishOutput(file, rc != 0 || cutShort, recovered) && rc == 0) {
        rc = -3;
        writeError = errno;
    }
    // The data's unreadable sectors come before its streams' lines.
    LogUnreadableRuns(disk);
    // A file that holds some of its data, with zeros where the rest could not be read, is written.
    bool holes = rc == -2 && recovered && !cutShort;
    if (rc != 0 && !holes) {
        // Unreadable sectors are told by the item's own line; a write failure names its file here.
        if (rc == -3)
            LogWriteFailure(file.Path(), writeError);
        NoteNtfsProblem(rc, entry.VolumeUnread(), disk);
        return -4;
    }
    int result = 0;
    if (!entry.StreamNames().empty() && Progress.Cancel == 0) {
        theLog.Printf("Recovering named data streams");
        theLog.Indent();
        for (const std::wstring& stream : entry.StreamNames()) {
            if (Progress.Cancel != 0)
                break;
            const std::string streamName = file.Name() + "__" + SafeOutputName(stream, m_output.NameLimit());
            theLog.Printf("Recovering data stream \"%s\"", streamName.c_str());
            theLog.Indent();
            COutputFile streamFile;
            if (StreamIsHeld(entry, stream))
                streamFile = CreateOutput(streamName);
            if (!streamFile.IsOpen()) {
                result = -4;
            } else {
                rc = entry.WriteStreamToFile(stream, streamFile.Fd(), &Progress.Cancel, &recovered);
                m_itemZeros = m_itemZeros || rc == -2;
                writeError = rc == -3 ? errno : 0;
                if (rc == -5) {
                    if (Progress.Cancel == 0)
                        NoteStreamHeld(entry, stream, FileSize(streamFile));
                    rc = -2;
                }
                if (rc == -3)
                    NoteOutputRefused(writeError);
                // A cancel during the streams fails the item, whatever this stream got.
                if (!FinishOutput(streamFile, rc != 0 || Progress.Cancel != 0, recovered) && rc == 0) {
                    rc = -3;
                    writeError = errno;
                }
                LogUnreadableRuns(disk);
                if (rc == -2)
                    theLog.Printf("Some sectors of this stream could not be read; zeros stand in for them");
                else if (rc == -3)
                    LogWriteFailure(streamFile.Path(), writeError);
                if (rc == -2 && recovered) {
                    holes = true;
                } else if (rc != 0) {
                    NoteNtfsProblem(rc, entry.VolumeUnread(), disk);
                    result = -4;
                }
            }
            theLog.Unindent();
        }
        theLog.Unindent();
    }
    // A stream left out by the cancel leaves the item incomplete too.
    if (cutShort || (Progress.Cancel != 0 && !entry.StreamNames().empty())) {
        NoteProblem(kStoppedProblem);
        return -5;
    }
    if (result != 0)
        return result;
    if (holes) {
        NoteNtfsProblem(-2, entry.VolumeUnread(), disk);
        return -6;
    }
    return 0;
}
