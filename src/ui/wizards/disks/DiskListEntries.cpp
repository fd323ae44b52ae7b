/*
 * Builds the disk page's list rows and its notice of unusable drive-map entries, without widgets.
 * Logical rows come from the drive list, filtered by IsSearchableDrive. Physical disks are probed
 * by opening each device read-only and querying its geometry, then turned into rows keyed by disk
 * number. Unusable drive-map entries get localized reasons and are written to the log. They are
 * shown in one message box, at most once per wizard, and only after the page is on screen.
 */
#include "ui/wizards/disks/DiskListEntries.h"

#include "foundation/LogFile.h"
#include "platform/DeviceFile.h"
#include "platform/ErrorText.h"
#include "platform/TextEncoding.h"
#include "platform/VolumeMap.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/wizards/frame/DiskSizeText.h"
#include "ui/wizards/frame/SearchableDrive.h"
#include "ui/wizards/frame/WizardDialog.h"
#include "ui/wizards/frame/WizardPage.h"

#include <QTimer>

#include <cerrno>

namespace {
// Disks numbered above this are skipped by ListPhysicalDisks, so the list covers numbers 0 to 31.
constexpr int32_t kHighestDiskNumber = 31;
}

std::vector<DiskListEntry> LogicalDiskEntries(const std::vector<LogicalDriveInfo>& drives,
                                              const TextLookup& text)
{
    std::vector<DiskListEntry> entries;
    // The row's data is the index i into drives, not a count of rows kept, so the page can index
    // its own copy of the list directly; drives A, C, D with A unsearchable give rows with data 1
    // and 2.
    for (size_t i = 0; i < drives.size(); ++i) {
        const LogicalDriveInfo& drive = drives[i];
        if (!IsSearchableDrive(drive)) {
            continue;
        }
        const std::wstring letter(1, static_cast<wchar_t>(drive.DriveLetter));
        // Image 2 marks an NTFS drive and 1 any other file system.
        entries.push_back(
            {text("swdspLogicalDisk") + L" (" + letter + L":)\n[" + FormatDiskSizeText(drive.Size) + L"]",
             drive.FileSystem == FileSystemKind::NTFS ? 2 : 1, static_cast<int>(i)});
    }
    return entries;
}

std::vector<PhysicalDiskEntry> ListPhysicalDisks()
{
    std::vector<PhysicalDiskEntry> disks;
    ondrevo::platform::CVolumeMap& map = ondrevo::platform::TheVolumeMap();
    for (const ondrevo::platform::PhysicalDriveInfo& drive : map.PhysicalDrives()) {
        if (drive.Number > kHighestDiskNumber) {
            continue;
        }
        // A drive-map entry that is no disk is named in the notice of unusable entries instead.
        if (map.IsDriveMap() && WholeDiskEntryProblem(drive.DevicePath)) {
            continue;
        }
        const ondrevo::platform::CUniqueFd handle = ondrevo::platform::OpenSourceReadOnly(drive.DevicePath);
        ondrevo::platform::SourceGeometry geometry;
        if (!handle.IsValid() || !ondrevo::platform::QuerySourceGeometry(handle.Get(), geometry)) {
            // errno is taken from whichever of the open or the geometry query failed.
            theLog.Printf("Could not open physical disk %d (errno %d)", drive.Number, errno);
            continue;
        }
        // A device that opens but reports size 0 is dropped without a log line.
        if (geometry.Size != 0) {
            disks.push_back({DiskSourceKind::PhysicalDisk, drive.Number, geometry.Size, {}});
        }
    }
    return disks;
}

std::vector<DiskListEntry> PhysicalDiskEntries(const std::vector<PhysicalDiskEntry>& disks,
                                               const TextLookup& text)
{
    std::vector<DiskListEntry> entries;
    for (const PhysicalDiskEntry& disk : disks) {
        entries.push_back({text("swdspPhysicalDisk") + L" " + std::to_wstring(disk.DiskNumber) + L"\n[" +
                               FormatDiskSizeText(disk.Size) + L"]",
                           0, disk.DiskNumber});
    }
    return entries;
}

namespace {

// The words "Open disk image..." gives for a file of that kind.
const char* ReasonKey(UnusableDriveMapEntry::Reason why)
{
    // NotADiskImage, and any value without a case, falls through to the general invalid-image
    // words.
    switch (why) {
    case UnusableDriveMapEntry::Reason::CouldNotOpen:
        return "swdspCouldNotOpenDiskImage";
    case UnusableDriveMapEntry::Reason::WholeDisk:
        return "swdspTheFileHoldsAWholeDisk";
    case UnusableDriveMapEntry::Reason::NotAFileOrDisk:
        return "swdspTheFileIsNeitherARegularFileNorADisk";
    case UnusableDriveMapEntry::Reason::NotADriveLetterOrDiskNumber:
        return "swdspTheEntryIsNotADriveLetterOrDiskNumber";
    case UnusableDriveMapEntry::Reason::Unreadable:
        return "swdspTheDiskImageCouldNotBeRead";
    case UnusableDriveMapEntry::Reason::NotADiskImage:
        break;
    }
    return "swdspInvalidDiskImage";
}

// The words for an entry, the read's error named where it had one.
std::wstring ReasonText(const UnusableDriveMapEntry& entry, const TextLookup& text)
{
    std::wstring words = text(ReasonKey(entry.Why));
    // Only an Unreadable entry has its read error put into the words.
    if (entry.Why == UnusableDriveMapEntry::Reason::Unreadable)
        words = UnreadableImageText(words, entry.Error);
    return words;
}

} // namespace

std::wstring UnreadableImageText(const std::wstring& words, int error)
{
    std::wstring text = words;
    // Only the first %s is replaced; words without one come back unchanged, and the system's error
    // text is converted from UTF-8.
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, ondrevo::Utf8ToWide(ondrevo::platform::SystemErrorText(error)));
    return text;
}

std::wstring UnusableDriveMapText(const std::vector<UnusableDriveMapEntry>& entries, const TextLookup& text)
{
    // Empty when there is nothing to report, so callers can test the result for emptiness.
    if (entries.empty())
        return {};
    std::wstring message = text("swdspTheseDriveMapEntriesCannotBeUsed");
    for (const UnusableDriveMapEntry& entry : entries)
        message += L"\n\n" + ondrevo::Utf8ToWide(entry.Entry) + L"\n" + ReasonText(entry, text);
    return message;
}

void ReportUnusableDriveMapEntriesOnce(CWizardPage& page)
{
    CWizardDialog* wizard = page.GetWizard();
    // The flag is a dynamic property on the wizard, so every page of that wizard sees it and it
    // survives page switches; a page with no wizard reports nothing and sets nothing.
    const char* const reported = "unusableDriveMapEntriesReported";
    if (wizard == nullptr || wizard->property(reported).toBool()) {
        return;
    }
    wizard->setProperty(reported, true);
    // Over the page just shown, as things stood when its list was made.
    QTimer::singleShot(0, &page, [&page, unusable = GetUnusableDriveMapEntries()] {
        ReportUnusableDriveMapEntries(&page, unusable);
    });
}

bool ReportUnusableDriveMapEntries(QWidget* parent, const std::vector<UnusableDriveMapEntry>& entries)
{
    if (entries.empty())
        return false;
    // One lookup serves both the log lines and the message box, so both use the same words.
    const TextLookup text = CurrentLanguageTexts();
    for (const UnusableDriveMapEntry& entry : entries)
        theLog.Printf("Drive map entry \"%s\" cannot be used: %s", entry.Entry.c_str(),
                      ondrevo::WideToUtf8(ReasonText(entry, text)).c_str());
    Desktop().ShowMessage(parent, LanguageText("swdspError"),
                          QStringFromWide(UnusableDriveMapText(entries, text)), MessageButtons::Ok,
                          MessageIcon::Warning);
    return true;
}
