// Folder search on NTFS: the chosen folder is found by walking its path down from the root, then
// every MFT record is read as in a whole-volume scan, but a deleted one counts only when it lies
// below the folder or inside the volume's recycle bin, whose files that came from the folder are
// reported under their names from before deletion.
#include <algorithm>
#include <unordered_map>

#include "disk/LogicalDisk.h"
#include "engine/ChosenFolder.h"
#include "engine/MftRecordBuffer.h"
#include "engine/SearchEngine.h"
#include "engine/fast/NtfsFastSearch.h"
#include "engine/folders/FolderSearch.h"
#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"
#include "foundation/TextUtilities.h"

namespace {

constexpr uint64_t RootFolderRecord = 5;
// Where the root is looked for when record 5 is not it.
constexpr uint64_t RootSearchRecords = 300;

bool IsRootName(const std::wstring& name)
{
    return !name.empty() && name[0] == L'.';
}

// Whether records lie inside one folder, each parent asked once per scan.
class CFolderMembership
{
public:
    CFolderMembership(CLogicalDisk& disk, uint64_t folderRecord) : m_entry(&disk), m_folder(folderRecord) {}

    bool Contains(uint64_t parentReference)
    {
        if (m_folder == 0)
            return false;
        const auto known = m_answers.find(parentReference);
        if (known != m_answers.end())
            return known->second;
        const bool inside = m_entry.IsInsideFolder(parentReference, m_folder);
        m_answers.emplace(parentReference, inside);
        return inside;
    }

private:
    CMFTEntry m_entry;
    uint64_t m_folder;
    std::unordered_map<uint64_t, bool> m_answers;
};

// Reads and parses one record without the read cache.
bool ReadRecord(CLogicalDisk& disk, CMFTEntry& entry, std::vector<uint8_t>& record, uint64_t number)
{
    return disk.ReadMFTEntry(record.data(), number, false) == 0 &&
           entry.Parse(record.data(), number, false) == 0;
}

enum class WalkResult { Found, NotFound, Cancelled };

} // namespace

int32_t CFolderSearch::SearchNtfs(CLogicalDisk& disk, const std::wstring& folderPath)
{
    disk.OpenMFTFile();
    std::vector<uint8_t> record;
    if (!MakeMftRecordBuffer(disk, record))
        return -1;
    const CChosenFolder chosen(folderPath);
    CMFTEntry entry(&disk);

    // The root is record 5 unless that record has been damaged.
    if (disk.ReadMFTEntry(record.data(), RootFolderRecord, false) != 0)
        return -2;
    uint64_t root = 0;
    bool rootFound = false;
    if (entry.Parse(record.data(), RootFolderRecord, false) == 0 && IsRootName(entry.GetFileName())) {
        root = RootFolderRecord;
        rootFound = true;
    }
    const uint64_t searched = std::min<uint64_t>(disk.MftRecordCount, RootSearchRecords);
    for (uint64_t i = 0; !rootFound && i < searched; ++i) {
        if (m_engine.Progress.IsCancelled())
            return 0;
        try {
            if (disk.ReadMFTEntry(record.data(), i, false) == 0 &&
                !entry.IsDeletedRecord(record.data(), record.size()) &&
                entry.Parse(record.data(), i, false) == 0 && IsRootName(entry.GetFileName())) {
                root = i;
                rootFound = true;
            }
        } catch (...) {
            theLog.IndentLevel = 0;
            theLog.Printf("NTFS fast search internal error! MFT entry: 0x%llx",
                          static_cast<unsigned long long>(i));
        }
    }
    if (!rootFound)
        return -3;

    // The first listed live folder of a folder record whose upper-cased name passes the test.
    // listingCut tells whether sectors of the last listing looked in could not be read.
    CMFTEntry listed(&disk);
    std::vector<uint8_t> listedRecord(record.size());
    bool listingCut = false;
    auto findFolder = [&](uint64_t folder, auto matches, uint64_t& found) {
        listingCut = false;
        if (!ReadRecord(disk, entry, record, folder))
            return WalkResult::NotFound;
        if (m_engine.Progress.IsCancelled())
            return WalkResult::Cancelled;
        std::vector<NtfsIndexEntry> names;
        entry.ListDirectory(names, &listingCut);
        for (const NtfsIndexEntry& name : names) {
            if (m_engine.Progress.IsCancelled())
                return WalkResult::Cancelled;
            if (name.Size != 0 || !ReadRecord(disk, listed, listedRecord, name.RecordNumber) ||
                !listed.IsDirectory() || !matches(ToUpperString(name.Name)))
                continue;
            found = name.RecordNumber;
            return WalkResult::Found;
        }
        return WalkResult::NotFound;
    };

    uint64_t target = root;
    for (const std::wstring& component : chosen.Components()) {
        const WalkResult step = findFolder(
            target, [&](const std::wstring& name) { return name == component; }, target);
        if (step == WalkResult::Cancelled)
            return 0;
        if (step == WalkResult::NotFound) {
            // A folder missing from a listing that lost sectors may well be there: the log says so.
            if (listingCut)
                theLog.PrintfW(L"Folder \"%ls\" not found: the listing of the folder that would hold \"%ls\" "
                               L"is cut by sectors that could not be read",
                               folderPath.c_str(), component.c_str());
            else if (theLog.IsDebugMode())
                theLog.PrintfW(L"Folder \"%ls\" not found", folderPath.c_str());
            return -4;
        }
    }

    // A chosen bin is its own bin, and the browser cache never takes files from the bin.
    const bool temporaryInternetFiles = m_engine.Progress.Mode == SearchMode::TemporaryInternetFiles;
    uint64_t recycleBin = 0;
    if (!chosen.IsRecycleBin() && !temporaryInternetFiles) {
        const WalkResult step = findFolder(root, CChosenFolder::IsRecycleBinName, recycleBin);
        if (step == WalkResult::Cancelled)
            return 0;
        if (step == WalkResult::NotFound) {
            recycleBin = 0;
            if (listingCut)
                theLog.Printf(
                    "No recycle bin found: the listing of the volume's root folder is cut by sectors "
                    "that could not be read");
        }
    }

    m_engine.Progress.MftEntryCount = 0;
    m_engine.ReportProgress();
    m_engine.Progress.MftEntryCount = disk.MftRecordCount;
    m_engine.ReportProgress();

    m_engine.RecycleBinResolver.Clear();
    CFolderMembership inTarget(disk, target);
    CFolderMembership inRecycleBin(disk, recycleBin);
    CNtfsFastSearch scan(m_engine, disk);
    if (!scan.ScanRecords(record, [&](uint64_t parent) {
            return inTarget.Contains(parent) || inRecycleBin.Contains(parent);
        }))
        return 0;
    m_engine.Progress.MftEntriesScanned = m_engine.Progress.MftEntryCount.load();
    m_engine.ReportProgress();

    if (!temporaryInternetFiles) {
        // In a bin's own search its files count wherever they came from; elsewhere only those that
        // came from the chosen folder.
        scan.ReportPendingItems([&](const std::wstring& heldFolder, const FoundItem& item) {
            return chosen.IsRecycleBin() ? chosen.Contains(heldFolder) : chosen.Contains(item.FolderPath);
        });
    }
    return 0;
}
