#pragma once

#include <cstdint>
#include <string>

#include "disk/FoundItem.h"

// The results filter's settings: which of the four criteria are on and their values. Values of a
// criterion that is off are kept, so the options dialog shows them again.
struct FilterOptions
{
    bool AnyOn = false; // at least one criterion is on
    bool NameMaskOn = false;
    std::wstring NameMask; // '*' and '?' wildcards, compared case-blind
    bool DateOn = false;
    uint64_t DateFrom = 0; // FILETIME of a calendar time (no time-zone shift), inclusive
    uint64_t DateTo = 0;   // inclusive; the dialog sets the last tick of the To day
    int32_t DateType = 0;  // 0 modified, 1 created
    bool SizeOn = false;
    uint64_t SizeFromKB = 0; // kilobytes of 1024 bytes, inclusive
    uint64_t SizeToKB = 0;
    bool StatusOn = false;
    RecoveryStatus MinStatus = RecoveryStatus::Overwritten;
    int32_t FilteredView = 1; // 0 folders layout, 1 file-types layout

    void Reset() { *this = FilterOptions(); }
    bool operator==(const FilterOptions&) const = default;
};

// Tests found files against one set of options; the lower-cased mask is prepared once for a run.
class FilterMatcher
{
public:
    explicit FilterMatcher(const FilterOptions& options);

    // True when the file passes every criterion that is on (name, date, size, status, in that order).
    bool Matches(const FoundItem& item) const;

private:
    FilterOptions m_options;
    std::wstring m_lowerMask;
};

// The text a size bound keeps when its editing ends: the other bound's text when both hold a number
// and the edited one would turn the range around (a From above To, a To below From), else its own.
std::wstring OrderedSizeBound(const std::wstring& edited, const std::wstring& other, bool editedIsFrom);

inline bool MatchesFilter(const FilterOptions& options, const FoundItem& item)
{
    return FilterMatcher(options).Matches(item);
}
