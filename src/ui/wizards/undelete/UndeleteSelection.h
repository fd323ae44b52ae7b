#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/main/models/ResultCounters.h"
#include "ui/wizards/undelete/FolderVolumeLetter.h"
#include "ui/wizards/undelete/UndeleteJob.h"

class CRegistrySettings;

// What the undelete wizard is given by the main window for one run: the ticked files' count and
// size, how many of them lie on each source ("C" for a drive letter), and how to write them.
struct UndeleteSelection
{
    uint32_t FilesToUndelete = 0;
    uint64_t BytesToUndelete = 0;
    // What the run will write of them, measured from their sources (a damaged record may state more
    // than its source holds); the folder page asks it only when BytesToUndelete does not fit.
    std::function<uint64_t()> MeasureBytesToWrite;
    SelectedFilesPerDrive SelectedPerDrive;
    UndeleteJobFactory MakeJob;
    CRegistrySettings* Settings = nullptr;
    // How a folder maps to its lettered volume; the running system's mounts and letters unless a
    // test gives its own.
    ondrevo::undelete::FolderToVolumePath MapFolder;
};
