#include <cstdio>

#include "disk/LogicalDisk.h"
#include "engine/FatEntryItem.h"
#include "engine/SearchEngine.h"
#include "engine/complete/LostFolderTree.h"
#include "foundation/LogFile.h"

namespace {

// Rebuilt trees hold DOS times even when the folders lie on NTFS, or on a volume whose file system
// is not known.
FileSystemKind TreeTimeFormat(const CLogicalDisk& disk)
{
    return disk.FileSystem == FileSystemKind::NTFS || disk.FileSystem == FileSystemKind::Unknown
               ? FileSystemKind::FAT32
               : disk.FileSystem;
}

// A rebuilt folder as it is reported.
FoundItem FolderItem(const RebuiltFolder& folder, bool lostFiles, const SharedPath& parent,
                     FileSystemKind timeFormat, int32_t sourceIndex)
{
    FoundItem item;
    item.Deleted = true;
    item.IsFolder = true;
    item.ItemKind = lostFiles ? FoundItemKind::LostFilesFolder : FoundItemKind::Folder;
    item.Selected = false;
    item.Name = folder.Name;
    item.FolderPath = parent;
    item.FirstCluster = folder.Cluster;
    item.MftRecord = 0;
    item.Size = 0;
    item.Status = RecoveryStatus::Unknown;
    item.TimeFormat = timeFormat;
    item.SourceIndex = sourceIndex;
    return item;
}

} // namespace

int32_t CLostFolderTree::Report(const SharedPath& parentPath, const CNtfsInUseBitmap* ntfsInUse)
{
    const std::vector<RebuiltFolder>& folders = m_rebuild.Folders;
    CLogicalDisk& disk = m_disk;
    SearchProgress& progress = m_engine.Progress;
    const FileSystemKind timeFormat = TreeTimeFormat(disk);
    const bool physical = progress.Mode == SearchMode::CompletePhysical;
    const bool debug = theLog.IsDebugMode();
    const int32_t sourceIndex = m_engine.LastSourceIndex();

    struct Frame
    {
        size_t Folder;
        SharedPath Path; // shared with the folder's items, and built on its parent's
        size_t NextChild = 0;
    };
    // Folders are walked with a stack of our own: a rebuilt tree can be as deep as the disk has
    // folders. Each folder is entered once, so no loop of references can keep the walk going.
    std::vector<Frame> stack;
    std::vector<bool> entered(folders.size(), false);
    uint32_t indents = 0;

    const auto enter = [&](size_t index, const SharedPath& parent) {
        if (progress.IsCancelled())
            return false;
        entered[index] = true;
        const RebuiltFolder& folder = folders[index];
        SharedPath path;
        if (folder.Name == InternalRootFolderName) {
            // A found volume's live root: its items show right below the volume's name.
            path = disk.GetSourceName() + L":\\";
        } else {
            FoundItem item = FolderItem(folder, index == 0, parent, timeFormat, sourceIndex);
            m_engine.ReportItem(item);
            m_lostFilesFolderReported = m_lostFilesFolderReported || index == 0;
            // A folder path ends with a backslash, as those of every other search do.
            path = parent.empty() || parent.back() == L'\\' ? parent.Child(folder.Name + L"\\")
                                                            : parent.Child(L"\\" + folder.Name + L"\\");
        }
        if (debug) {
            std::wstring text; // not kept with the path: a deep chain would hold every level's text
            path.AppendTo(text);
            theLog.PrintfW(L"D %ls", text.c_str());
            theLog.Indent();
            ++indents;
        }
        stack.push_back(Frame{index, std::move(path)});
        return true;
    };

    bool cancelled = !enter(0, parentPath);
    while (!cancelled && !stack.empty()) {
        Frame& top = stack.back();
        const RebuiltFolder& folder = folders[top.Folder];
        if (top.NextChild < folder.Children.size()) {
            if (progress.IsCancelled())
                break;
            const ChildFolderRef& child = folder.Children[top.NextChild++];
            // A whole-disk search counts its volumes in this stage, not their items.
            if (!physical)
                ++progress.Position;
            const auto index = static_cast<size_t>(child.Index);
            if (child.Index >= 0 && index < folders.size() && !entered[index]) {
                const SharedPath parent = top.Path; // top goes stale once the child is pushed
                cancelled = !enter(index, parent);
            }
            continue;
        }

        const bool madeUpFolder = folder.Name.find(MadeUpFolderMark) != std::wstring::npos;
        for (size_t e = 0; e < folder.Files.size(); ++e) {
            const FatDirEntry& entry = folder.Files[e];
            if (progress.IsCancelled()) {
                cancelled = true;
                break;
            }
            if (debug)
                theLog.PrintfW(L"F %ls", entry.Name.c_str());
            FoundItem item;
            FillItemFromFatEntry(item, entry, timeFormat);
            // A whole-disk search also shows the live files of the volumes it finds.
            item.Deleted = physical ? entry.Deleted || madeUpFolder : true;
            item.IsFolder = false;
            item.ItemKind = FoundItemKind::File;
            item.FolderPath = top.Path;
            item.SourceIndex = sourceIndex;
            m_engine.DetermineItemType(disk, item);
            bool reported = true;
            if (physical) {
                item.Status = item.Deleted ? RecoveryStatus::Unknown : RecoveryStatus::VeryGood;
                m_engine.ReportItem(item);
            } else {
                reported = m_engine.RateAndReportFatFile(disk, item, ntfsInUse);
                ++progress.Position;
            }
            CountReportedEntry(folder, e, reported);
        }
        if (cancelled)
            break;
        stack.pop_back();
        if (debug) {
            theLog.Unindent();
            --indents;
        }
    }
    for (; indents > 0; --indents)
        theLog.Unindent();
    return 0;
}

void CLostFolderTree::ReportLostFilesFolder(CSearchEngine& engine, const CLogicalDisk& disk,
                                            const std::wstring& parentPath)
{
    const FatFolderRebuild empty;
    FoundItem item =
        FolderItem(empty.Folders[0], true, parentPath, TreeTimeFormat(disk), engine.LastSourceIndex());
    engine.ReportItem(item);
}

void CLostFolderTree::CountReportedEntry(const RebuiltFolder& folder, size_t entry, bool reported)
{
    SearchProgress& progress = m_engine.Progress;
    const uint32_t rawFile = entry < folder.RawFileOfEntry.size() ? folder.RawFileOfEntry[entry] : 0;
    if (rawFile == 0 || m_rebuild.RawFiles == nullptr || rawFile > m_rebuild.RawFiles->size()) {
        if (reported)
            ++progress.FilesFound;
        return;
    }
    // The file found by its signature was counted when it was found; it is shown under this name.
    (*m_rebuild.RawFiles)[rawFile - 1].Settled = true;
    if (!reported)
        --progress.FilesFound;
}

void CLostFolderTree::ReportLostFile(CSearchEngine& engine, const RawFileRecord& file,
                                     const SharedPath& folderPath, uint64_t firstCluster,
                                     FileSystemKind timeFormat, size_t index)
{
    wchar_t number[32];
    std::swprintf(number, std::size(number), L"file%06u", engine.NamelessFileCounter.load() + 1);
    const std::wstring name =
        file.Extension.empty() ? std::wstring(number) : number + (L"." + file.Extension);

    FoundItem item;
    item.Deleted = true;
    item.IsFolder = false;
    item.ItemKind = FoundItemKind::File;
    item.Selected = false;
    item.Name = name;
    if (theLog.IsDebugMode())
        theLog.PrintfW(L"%ls (%lld)", item.Name.c_str(), static_cast<long long>(index));
    item.FolderPath = folderPath;
    item.FirstCluster = firstCluster;
    item.MftRecord = 0;
    item.Size = file.Size;
    item.TimeFormat = timeFormat;
    item.TypeByName = nullptr;
    item.TypeByContent = file.Type;
    item.ChosenType = file.Type;
    item.Extension = file.Extension;
    item.Status = RecoveryStatus::Unknown;
    item.SourceIndex = engine.LastSourceIndex();
    engine.ReportItem(item);
    ++engine.NamelessFileCounter;
}
