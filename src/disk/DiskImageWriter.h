#pragma once

#include <cstdint>

#include "disk/DiskImageJob.h"

// Copies size bytes from the start of a source into job.TargetPath in 8 MiB blocks, reporting the
// whole percent after each block. With reportWhenCancelled clear, a block during which the cancel
// flag was set is not reported. 0 when done or cancelled (the partial file stays), else a
// DiskImageError; a failed read or write leaves the part copied so far.
int CopySourceToImage(int sourceHandle, uint64_t size, const DiskImageJob& job, bool reportWhenCancelled);
