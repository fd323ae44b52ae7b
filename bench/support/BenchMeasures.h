#pragma once

// What the benchmark programs measure about themselves and how they name a rating in their lists.

#include <functional>

#include "disk/FoundItem.h"

// Bytes this process read through system calls, in MiB.
double MiBRead();
// The process's peak resident memory, in MiB.
double PeakRssMiB();
// The best time of runs runs of step, in milliseconds.
double BestMs(int runs, const std::function<void()>& step);
// The string id of a recovery status as the lists print it.
const char* StatusKey(RecoveryStatus status);
