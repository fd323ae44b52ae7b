#include "engine/SearchEngine.h"
#include "foundation/LogFile.h"

// Whole disks are not searched by this build yet; the search of the logical disks does not need it.
int32_t CSearchEngine::CompleteSearchPhysicalDisk(const PhysicalDiskEntry& entry)
{
    theLog.Printf("Scanning physical disk %d: (Raw Search)", entry.DiskNumber);
    theLog.Printf("Could not open physical disk");
    return -1;
}
