/*
 * Tests found files against a FilterOptions record and keeps the dialog's size range in order.
 * FilterMatcher copies the options and lower-cases the mask once, then Matches checks name, date,
 * size and status in turn and fails at the first criterion that rejects the file. Dates are
 * compared on the FILETIME scale through FilterTimeOf, and sizes through a kilobyte conversion
 * that saturates.
 */
#include "ui/main/filter/FilterOptions.h"

#include "foundation/TextUtilities.h"
#include "ui/main/filter/FilterTimes.h"

#include <limits>

namespace {

// Saturates instead of wrapping: 2 KB gives 2048, but a count above max/1024 gives the 64-bit
// maximum, so a huge To bound still takes in every size.
uint64_t KilobytesToBytes(uint64_t kilobytes)
{
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    return kilobytes > kMax / 1024 ? kMax : kilobytes * 1024;
}

// The tested time on the filter's scale: NTFS times as stored, DOS words as the calendar time they
// denote.
uint64_t FilterTimeOf(const FoundItem& item, int32_t dateType)
{
    // Only DateType 1 picks the created time; every other value tests the modified time.
    const uint64_t stored = dateType == 1 ? item.Created : item.Modified;
    if (item.TimeFormat == FileSystemKind::NTFS)
        return stored;
    // Other formats keep DOS date and time words in the stored value, so they are turned into the
    // calendar time they denote before being compared with DateFrom and DateTo.
    return FileTimeOfDosDateTime(DosDateOf(stored), DosTimeOf(stored));
}

} // namespace

FilterMatcher::FilterMatcher(const FilterOptions& options)
    : m_options(options), m_lowerMask(ToLower(options.NameMask.c_str()))
{
}

bool FilterMatcher::Matches(const FoundItem& item) const
{
    // The mask was lower-cased in the constructor and the name is lower-cased here, so the match
    // ignores case.
    if (m_options.NameMaskOn && !WildcardMatch(m_lowerMask, ToLower(item.Name.c_str())))
        return false;
    if (m_options.DateOn) {
        const uint64_t time = FilterTimeOf(item, m_options.DateType);
        // Both bounds are inclusive: a time equal to DateTo passes.
        if (time < m_options.DateFrom || time > m_options.DateTo)
            return false;
    }
    if (m_options.SizeOn && (item.Size < KilobytesToBytes(m_options.SizeFromKB) ||
                             item.Size > KilobytesToBytes(m_options.SizeToKB)))
        return false;
    // Statuses compare by enum order, so a file passes when its status is at least MinStatus.
    if (m_options.StatusOn && static_cast<int32_t>(item.Status) < static_cast<int32_t>(m_options.MinStatus))
        return false;
    return true;
}

std::wstring OrderedSizeBound(const std::wstring& edited, const std::wstring& other, bool editedIsFrom)
{
    // An empty bound is kept as typed; ordering starts only once both bounds hold text.
    if (edited.empty() || other.empty())
        return edited;
    const uint64_t from = LeadingNumber(editedIsFrom ? edited : other);
    const uint64_t to = LeadingNumber(editedIsFrom ? other : edited);
    // Example: From edited to "2000" while To is "1024" gives from 2000 and to 1024; since to <
    // from, "1024" is returned. Equal values keep the edited text.
    return to < from ? other : edited;
}
