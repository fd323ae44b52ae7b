#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ondrevo::undelete {

// One reading of a run's counters, taken at once so the rows agree with each other.
struct UndeleteSnapshot
{
    uint32_t FilesToDo = 0;
    uint64_t BytesToDo = 0;
    uint32_t FilesDone = 0;
    uint64_t BytesDone = 0;
    uint64_t ElapsedSeconds = 0;
};

// The undelete page's rows, in order: files to do, bytes to do, files done, bytes done, time.
constexpr std::array<const char*, 5> kUndeleteRowKeys = {"uwupDeletedFiles", "uwupSizeOfDeletedFiles",
                                                         "uwupUndeletedFiles", "uwupSizeOfUndeletedFiles",
                                                         "uwupTimeElapsed"};

// Column 1 of the rows: counts and sizes in groups of three digits, the time as a span.
std::array<std::wstring, 5> UndeleteRowValues(const UndeleteSnapshot& snapshot);

// The share of files done, truncated toward zero; 0 when there is nothing to do.
int UndeletePercent(uint32_t filesDone, uint32_t filesToDo);

} // namespace ondrevo::undelete
