#pragma once

#include <cstdint>
#include <string>

// A disk's size as the disk lists show it: GB from 2^30 bytes, MB from 2^20, KB from 1024, the
// value rounded up and written in digit groups ("2 GB" for 1.5 GiB). Below 1024 bytes the number
// of bytes stands alone.
std::wstring FormatDiskSizeText(uint64_t bytes);
