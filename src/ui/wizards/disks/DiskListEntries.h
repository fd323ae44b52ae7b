#pragma once

#include "disk/LogicalDriveList.h"
#include "engine/SearchTypes.h"
#include "ui/wizards/frame/TextLookup.h"

#include <string>
#include <vector>

class CWizardPage;
class QWidget;

// The rows of the disk selection page's icon list, without widgets.
struct DiskListEntry
{
    std::wstring Text; // two lines: the disk's name, then its size in brackets
    int Image = 0;     // 0 physical disk, 1 logical disk, 2 NTFS logical disk
    int Data = 0;      // the drive's index in the drive list, or the physical disk number
};

// One entry per searchable drive, in drive-list order: "Logical disk (C:)\n[2 GB]".
std::vector<DiskListEntry> LogicalDiskEntries(const std::vector<LogicalDriveInfo>& drives,
                                              const TextLookup& text);

// The whole disks (numbers 0 to 31) that open for reading and have a size; a disk that does not
// open is logged and left out, and so is a drive-map entry that is no disk or disk image.
std::vector<PhysicalDiskEntry> ListPhysicalDisks();

// "Physical disk 2\n[16 MB]" for each disk; the entry's data is the disk number.
std::vector<DiskListEntry> PhysicalDiskEntries(const std::vector<PhysicalDiskEntry>& disks,
                                               const TextLookup& text);

// The message naming the drive map's unusable entries, each with the words "Open disk image..."
// gives for the same file; empty when there are none.
// The words for an image none of whose sectors read ("swdspTheDiskImageCouldNotBeRead"), with the
// read's error named in place of its %s.
std::wstring UnreadableImageText(const std::wstring& words, int error);

std::wstring UnusableDriveMapText(const std::vector<UnusableDriveMapEntry>& entries, const TextLookup& text);

// Names these unusable drive-map entries in a message box and, one line each, in the log; false
// when there are none.
bool ReportUnusableDriveMapEntries(QWidget* parent, const std::vector<UnusableDriveMapEntry>& entries);

// The same over a disk page once it is shown, once per wizard: whichever disk page comes first
// names the drive map's unusable entries, and no page names them again.
void ReportUnusableDriveMapEntriesOnce(CWizardPage& page);
