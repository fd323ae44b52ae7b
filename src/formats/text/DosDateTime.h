#pragma once

#include <cstdint>

// A DOS date and time (as archives store them) as a FILETIME: 100-ns units since 1601-01-01, with
// no time-zone conversion. A date or time that names no real moment (month 0, day 31 of April,
// hour 24 ...) gives 0, "not known".
uint64_t DosDateTimeToFileTime(uint16_t dosDate, uint16_t dosTime);
