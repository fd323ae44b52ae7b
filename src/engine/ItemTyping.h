#pragma once

#include <cstdint>
#include <vector>

#include "disk/FoundItem.h"

class CLogicalDisk;
struct MftRecordOrigin;

// Sets a found item's type by name and, with byContent, by its first bytes, read through window
// (grown to the size detection reads). origin: where an NTFS item's record comes from on a thread
// other than the disk's (see CMftRecordSource); the disk's own $MFT when nullptr. Faults while the
// bytes are examined are logged and leave the item without a type by content.
void DetermineItemType(CLogicalDisk& disk, FoundItem& item, bool byContent, std::vector<uint8_t>& window,
                       const MftRecordOrigin* origin = nullptr);
