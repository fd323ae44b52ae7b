#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/VolumeMap.h"
#include "ui/main/ResultCounters.h"
#include "ui/wizards/undelete/UndeleteJob.h"

class CRegistrySettings;

// What the undelete wizard is given by the main window for one run: the ticked files' count and
// size, how many of them lie on each source ("C" for a drive letter), and how to write them.
struct UndeleteSelection
{
    uint32_t FilesToUndelete = 0;
    uint64_t BytesToUndelete = 0;
    SelectedFilesPerDrive SelectedPerDrive;
    UndeleteJobFactory MakeJob;
    CRegistrySettings* Settings = nullptr;
    // The lettered volumes of the machine; a test gives its own.
    std::function<std::vector<ondrevo::platform::VolumeInfo>()> Volumes;
};
