/*
 * Turns a snapshot of the search progress record into what the search page shows: the counter rows
 * of the stage list, the step line, the header key and overall label, and the two bar percents.
 * Stage codes come in two ranges of eight, 0x1000–0x1007 and 0x1008–0x100F, which StageOfCode maps
 * onto the same stages by offset. Only the second range yields bar percents. Texts come through a
 * key lookup, and counters are written with digit groups by the number formatters.
 */
#include "ui/wizards/search/SearchStageView.h"

#include "foundation/DisplayTexts.h"

#include <cmath>

namespace {

// Physical disks and their images pick the raw-scan rows in sectors and the complete-physical
// label.
bool IsPhysical(DiskSourceKind kind)
{
    return kind == DiskSourceKind::PhysicalDisk || kind == DiskSourceKind::PhysicalDiskImage;
}

bool IsLogical(DiskSourceKind kind)
{
    return kind == DiskSourceKind::LogicalDisk || kind == DiskSourceKind::LogicalDiskImage;
}

// Wraps the out-parameter formatter so that a grouped number can be used inside an expression.
std::wstring Number32(uint32_t value)
{
    std::wstring text;
    FormatNumberGroups32(value, text);
    return text;
}

std::wstring Number64(uint64_t value)
{
    std::wstring text;
    FormatNumberGroups(value, text);
    return text;
}

// The image's file name, shown in quotes: name and extension as one.
std::wstring ImageFileName(const std::wstring& path)
{
    // Both separator kinds are accepted, so "C:\img\disk.img" gives "disk.img"; a path with
    // neither separator is returned whole.
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring LetterText(char letter)
{
    // The drive letter is widened and gets a colon, so 'D' gives "D:".
    return std::wstring(1, static_cast<wchar_t>(letter)) + L":";
}

// "%s %c: (%s)", "%s \"%s%s\" (%s)" or "%s %d (%s)" for the record's target.
std::wstring TargetText(const SearchProgressValues& values, const TextLookup& text, const char* methodKey)
{
    // The method text follows the target in parentheses.
    const std::wstring method = L" (" + text(methodKey) + L")";
    switch (values.TargetKind) {
    case DiskSourceKind::LogicalDisk:
        return text("swspScanningDisk") + L" " + LetterText(values.DriveLetter) + method;
    case DiskSourceKind::LogicalDiskImage:
        return text("swspScanningDisk") + L" \"" + ImageFileName(values.ImagePath) + L"\"" + method;
    case DiskSourceKind::PhysicalDisk:
        return text("swspScanningPhysicalDisk") + L" " + std::to_wstring(values.PhysicalDiskNumber) + method;
    case DiskSourceKind::PhysicalDiskImage:
        return text("swspScanningPhysicalDisk") + L" \"" + ImageFileName(values.ImagePath) + L"\"" + method;
    // Any other target kind gives an empty text, so the step line or label stays blank.
    default:
        return {};
    }
}

// A bar value truncated toward zero; a value that is not a number shows nothing moved.
int BarPercent(double value)
{
    // NaN, infinities, zero and negatives all give 0, and anything from 100 up gives 100; for
    // example, 42.9 gives 42.
    if (!std::isfinite(value) || value <= 0.0) {
        return 0;
    }
    return value >= 100.0 ? 100 : static_cast<int>(value);
}

} // namespace

std::optional<SearchStage> StageOfCode(int32_t stageCode)
{
    // Both ranges map by offset, so 0x1003 and 0x100B both give the stage at index 3.
    if (stageCode >= 0x1000 && stageCode <= 0x1007) {
        return static_cast<SearchStage>(stageCode - 0x1000);
    }
    if (stageCode >= 0x1008 && stageCode <= 0x100F) {
        return static_cast<SearchStage>(stageCode - 0x1008);
    }
    // An unknown code gives nullopt, and each caller then shows nothing.
    return std::nullopt;
}

std::vector<StageRow> SearchStageRows(const SearchProgressValues& values, bool withValues,
                                      uint64_t elapsedSeconds)
{
    const std::optional<SearchStage> stage = StageOfCode(values.StageCode);
    if (!stage) {
        // An unknown stage gets no rows at all, not even the elapsed time.
        return {};
    }
    std::vector<StageRow> rows;
    switch (*stage) {
    case SearchStage::NtfsDiskScan:
    case SearchStage::NtfsFolderScan:
        rows = {{"swspDeletedFilesFound", Number32(values.FilesFound)},
                {"swspMFTEntriesScanned", Number64(values.MftEntriesScanned)},
                {"swspMFTEntriesTotal", Number64(values.MftEntryCount)}};
        break;
    case SearchStage::FatDiskScan:
    case SearchStage::FatFolderScan:
        rows = {{"swspDeletedFilesFound", Number32(values.FilesFound)},
                {"swspItemsScanned", Number64(values.Position)}};
        break;
    case SearchStage::RawScan:
        // The raw scan's rows depend on the target. A physical target adds the logical disks found
        // and counts sectors, a logical one counts clusters, and any other kind yields no rows.
        if (IsPhysical(values.TargetKind)) {
            rows = {{"swspLogicalDisksFound", Number32(values.LogicalDisksFound)},
                    {"swspDeletedFilesFound", Number32(values.FilesFound)},
                    {"swspFATFoldersFound", Number32(values.FatFoldersFound)},
                    {"swspSectorsScanned", Number64(values.Position)},
                    {"swspSectorsTotal", Number64(values.Total)}};
        } else if (IsLogical(values.TargetKind)) {
            rows = {{"swspDeletedFilesFound", Number32(values.FilesFound)},
                    {"swspFATFoldersFound", Number32(values.FatFoldersFound)},
                    {"swspClustersScanned", Number64(values.Position)},
                    {"swspClustersTotal", Number64(values.Total)}};
        } else {
            return {};
        }
        break;
    case SearchStage::AnalyzeFoundData1:
    case SearchStage::AnalyzeFoundData2:
    case SearchStage::AnalyzeFoundData3:
        rows = {{"swspDeletedFilesFound", Number32(values.FilesFound)},
                {"swspItemsAnalyzed", Number64(values.Position)},
                {"swspItemsTotal", Number64(values.Total)}};
        break;
    }
    std::wstring elapsed;
    FormatTimeSpan(elapsedSeconds, elapsed);
    // The elapsed time is always the last row, after the stage's counters.
    rows.push_back({"swspTimeElapsed", elapsed});
    // Without values the labels stay, but every value becomes "0", the elapsed time included.
    if (!withValues) {
        for (StageRow& row : rows) {
            row.Value = L"0";
        }
    }
    return rows;
}

std::wstring SearchStepText(const SearchProgressValues& values, const TextLookup& text)
{
    const std::optional<SearchStage> stage = StageOfCode(values.StageCode);
    if (!stage) {
        return {};
    }
    switch (*stage) {
    case SearchStage::NtfsFolderScan:
    case SearchStage::FatFolderScan:
        return text("swspScanningFolder") + L" \"" + values.CurrentFolder + L"\":";
    case SearchStage::NtfsDiskScan:
    case SearchStage::FatDiskScan:
        // A disk scan names only a logical target; a physical one leaves the step line empty.
        return IsLogical(values.TargetKind) ? TargetText(values, text, "swspFastSearch") : std::wstring();
    case SearchStage::RawScan:
        return TargetText(values, text, "swspRawSearch");
    case SearchStage::AnalyzeFoundData1:
    case SearchStage::AnalyzeFoundData2:
    case SearchStage::AnalyzeFoundData3: {
        // The pass is the stage's offset from AnalyzeFoundData1 plus one, so that stage itself
        // shows "[1] ".
        const int pass = static_cast<int>(*stage) - static_cast<int>(SearchStage::AnalyzeFoundData1) + 1;
        return L"[" + std::to_wstring(pass) + L"] " + text("swspAnalyzingFoundData");
    }
    }
    return {};
}

std::optional<const char*> SingleTargetHeaderKey(const SearchProgressValues& values)
{
    const std::optional<SearchStage> stage = StageOfCode(values.StageCode);
    // An unknown code gives nullopt, which compares unequal to every stage and so falls through to
    // nullopt.
    if (stage == SearchStage::NtfsFolderScan || stage == SearchStage::FatFolderScan) {
        return "swspPleaseWaitWhileFolderWillBeScanned";
    }
    // Only a live logical disk, not an image, gets the single-disk header here.
    if ((stage == SearchStage::NtfsDiskScan || stage == SearchStage::FatDiskScan) &&
        values.TargetKind == DiskSourceKind::LogicalDisk) {
        return "swspPleaseWaitWhileDiskWillBeScanned";
    }
    return std::nullopt;
}

OverallTexts MultiTargetTexts(const SearchProgressValues& values, const TextLookup& text)
{
    // "%s:" adds its colon even after a text that ends with one.
    const auto labelOf = [&](const char* key) { return text(key) + L":"; };
    switch (values.Mode) {
    case SearchMode::FoldersAndDisks:
        return {"swspPleaseWaitWhileFoldersAndDisksWillBeScanned", labelOf("swspAllSelectedFoldersAndDisks")};
    case SearchMode::Folders:
        return {"swspPleaseWaitWhileFoldersWillBeScanned", labelOf("swspAllSelectedFolders")};
    case SearchMode::Disks:
        return {"swspPleaseWaitWhileDisksWillBeScanned", labelOf("swspAllSelectedDisks")};
    // The complete modes label the target only when its kind matches the mode; otherwise the label
    // is empty.
    case SearchMode::CompleteLogical:
        return {"swspPleaseWaitWhileDiskWillBeScanned", IsLogical(values.TargetKind)
                                                            ? TargetText(values, text, "swspCompleteSearch")
                                                            : std::wstring()};
    case SearchMode::CompletePhysical:
        return {"swspPleaseWaitWhileDiskWillBeScanned", IsPhysical(values.TargetKind)
                                                            ? TargetText(values, text, "swspCompleteSearch")
                                                            : std::wstring()};
    case SearchMode::RecycleBin:
        return {"swspPleaseWaitWhileRecycleBinWillBeScanned", labelOf("swspRecycleBin")};
    // This mode, and any value not listed, gives a null header key and an empty label.
    case SearchMode::TemporaryInternetFiles:
        break;
    }
    return {nullptr, {}};
}

SearchPercents ComputeSearchPercents(const SearchProgressValues& values)
{
    // Only the second range yields percents; every other code returns the default SearchPercents.
    if (values.StageCode < 0x1008 || values.StageCode > 0x100F) {
        return {};
    }
    const auto stage = static_cast<SearchStage>(values.StageCode - 0x1008);
    const double targetIndex = values.TargetIndex;
    const double targetCount = values.TargetCount;
    SearchPercents percents;
    switch (stage) {
    case SearchStage::NtfsDiskScan:
    case SearchStage::NtfsFolderScan:
        // The NTFS share is entries scanned over entry count, and a count of 0 leaves the
        // defaults. The overall bar needs two or more targets: target index 1 of 4 with a share of
        // 0.5 gives (1+0.5)*100/4 = 37.5, shown as 37.
        if (values.MftEntryCount != 0) {
            const double share = static_cast<double>(values.MftEntriesScanned) / values.MftEntryCount;
            percents.Step = BarPercent(share * 100.0);
            if (values.TargetCount >= 2) {
                percents.Overall = BarPercent((targetIndex + share) * 100.0 / targetCount);
            }
        }
        break;
    case SearchStage::FatDiskScan:
    case SearchStage::FatFolderScan:
        // The FAT stages use the record's own percent. Percent 50 at target index 2 of 3 gives
        // (2+0.5)*100/3 ≈ 83.3, shown as 83.
        percents.Step = BarPercent(values.Percent);
        if (values.TargetCount >= 2) {
            percents.Overall = BarPercent((targetIndex + values.Percent / 100.0) * 100.0 / targetCount);
        }
        break;
    // This covers the raw and analysis stages, which show the overall bar for any nonzero target
    // count, one included: index 0 of 1 with a share of 0.25 gives 25.
    default: {
        // A total of 0 counts as nothing done, for the overall bar as for the step bar.
        const double share = values.Total == 0
                                 ? 0.0
                                 : static_cast<double>(values.Position) / static_cast<double>(values.Total);
        percents.Step = BarPercent(share * 100.0);
        if (values.TargetCount != 0) {
            percents.Overall = BarPercent((targetIndex / targetCount + share / targetCount) * 100.0);
        }
        break;
    }
    }
    return percents;
}
