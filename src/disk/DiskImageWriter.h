#pragma once

#include <cstdint>

#include "disk/DiskImageJob.h"
#include "disk/SectorRangeRead.h"

// Copies size bytes from the start of a source into job.TargetPath in 8 MiB blocks, reporting the
// whole percent after each block. With reportWhenCancelled clear, a block during which the cancel
// flag was set is not reported. Sectors that cannot be read are zeros in the image, their runs
// logged through unreadable. 0 when done or cancelled (the partial file stays; a cancelled copy
// never gives ImageSectorsUnreadable), else a
// DiskImageError; where the source ends early or a write fails, the image keeps what was copied.
int CopySourceToImage(int sourceHandle, uint64_t size, const DiskImageJob& job, bool reportWhenCancelled,
                      CUnreadableRunLog& unreadable);
