/*
 * Runs a complete search over the selected disks, one search object per disk, and returns -1 when
 * already cancelled, -2 when nothing is selected and 0 otherwise, whatever each disk's search
 * returned.
 */
#include "engine/SearchEngine.h"
#include "engine/complete/LogicalDiskSearch.h"
#include "engine/complete/PhysicalSearch.h"
#include "foundation/LogFile.h"
#include "foundation/LogIndent.h"

namespace {

constexpr uint32_t TargetsPerDisk = 4;

} // namespace

int32_t CSearchEngine::CompleteSearch()
{
    theLog.Printf("Complete Search started");
    CLogIndent driverIndent;
    Progress.FilesFound = 0;
    Progress.FoldersFound = 0;
    if (Progress.IsCancelled())
        return -1;
    if (Selection.SelectedLogicalDisks.empty() && Selection.SelectedPhysicalDisks.empty())
        return -2;

    // Four targets per disk: the logical disks when any is selected, else the whole disks.
    const auto searchEach = [this](const auto& disks, auto search) {
        const auto count = static_cast<uint32_t>(disks.size());
        Progress.TargetCount = TargetsPerDisk * count;
        for (uint32_t k = 0; k < count && !Progress.IsCancelled(); ++k) {
            // Each disk starts at its own first target: with three disks TargetCount is 12 and the
            // second disk starts at index 4.
            Progress.TargetIndex = TargetsPerDisk * k;
            // The search's result is dropped, so a disk that fails does not stop the ones after
            // it.
            search(disks[k]);
        }
    };
    if (!Selection.SelectedLogicalDisks.empty()) {
        Progress.Mode = SearchMode::CompleteLogical;
        searchEach(Selection.SelectedLogicalDisks,
                   [this](const DiskSource& source) { return CLogicalDiskSearch(*this, source).Run(); });
    } else {
        Progress.Mode = SearchMode::CompletePhysical;
        searchEach(Selection.SelectedPhysicalDisks,
                   [this](const PhysicalDiskEntry& entry) { return CPhysicalSearch(*this, entry).Run(); });
    }
    return 0;
}
