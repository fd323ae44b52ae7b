#include "ui/main/models/ResultSorting.h"

#include <algorithm>
#include <ctime>
#include <cwctype>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/FileType.h"
#include "foundation/DisplayTexts.h"

int32_t ColumnToSortColumn(int32_t view, int32_t column)
{
    if (column < 0 || column > 6)
        return SortByName;
    if (view == 1)
        return column;
    if (column <= 3)
        return column;
    if (column == 4)
        return SortByModified;
    if (column == 5)
        return SortByCreated;
    return SortByName;
}

namespace {

// mktime is slow; one conversion per distinct hour serves every time within it.
class LocalHourCache
{
public:
    int64_t Seconds(int year, int month, int day, int hour, int minute, int second)
    {
        if (year < 1900)
            return kEarliestSortableTime;
        const int64_t key = ((static_cast<int64_t>(year) * 16 + month) * 64 + day) * 64 + hour;
        auto found = m_hours.find(key);
        if (found == m_hours.end()) {
            std::tm fields{};
            fields.tm_year = year - 1900;
            fields.tm_mon = month - 1;
            fields.tm_mday = day;
            fields.tm_hour = hour;
            fields.tm_isdst = -1;
            fields.tm_wday = -1; // stays -1 only when the conversion failed
            const std::time_t seconds = std::mktime(&fields);
            const int64_t value = fields.tm_wday == -1 ? kEarliestSortableTime : static_cast<int64_t>(seconds);
            found = m_hours.emplace(key, value).first;
        }
        if (found->second == kEarliestSortableTime)
            return kEarliestSortableTime;
        return found->second + minute * 60 + second;
    }

private:
    std::unordered_map<int64_t, int64_t> m_hours;
};

int64_t SortableTime(uint64_t value, FileSystemKind format, LocalHourCache& cache)
{
    if (format == FileSystemKind::NTFS) {
        SystemTime time;
        if (!FileTimeToSystemTime(value, time))
            return kEarliestSortableTime;
        return cache.Seconds(time.year, time.month, time.day, time.hour, time.minute, time.second);
    }
    const uint16_t date = DosDateOf(value);
    const uint16_t time = DosTimeOf(value);
    return cache.Seconds(1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63,
                         (time & 31) * 2);
}

std::wstring Lowered(std::wstring_view text)
{
    std::wstring lowered(text);
    for (wchar_t& c : lowered)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return lowered;
}

// Keys made of texts become ranks: each distinct lower-cased text is ranked once, so the sort itself
// compares integers. Equal texts get equal ranks.
std::vector<uint64_t> RanksOfTexts(const std::vector<std::wstring>& texts)
{
    std::vector<uint32_t> order(texts.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return texts[a] < texts[b]; });
    std::vector<uint64_t> ranks(texts.size());
    uint64_t rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && texts[order[i]] != texts[order[i - 1]])
            ++rank;
        ranks[order[i]] = rank;
    }
    return ranks;
}

// One key per file; files in a row with the same source text (a folder path, a type) share one
// lower-cased text.
template <typename TextOf>
std::vector<uint64_t> TextKeys(const std::vector<FileRef>& files, TextOf textOf)
{
    std::vector<std::wstring> distinct;
    std::vector<uint32_t> textIndex(files.size());
    std::unordered_map<std::wstring_view, uint32_t> seen;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::wstring_view text = textOf(files[i].Item());
        auto found = seen.find(text);
        if (found == seen.end()) {
            distinct.push_back(Lowered(text));
            found = seen.emplace(text, static_cast<uint32_t>(distinct.size() - 1)).first;
        }
        textIndex[i] = found->second;
    }
    const std::vector<uint64_t> distinctRanks = RanksOfTexts(distinct);
    std::vector<uint64_t> keys(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        keys[i] = distinctRanks[textIndex[i]];
    return keys;
}

// Signed times as unsigned keys that keep their order.
uint64_t OrderedKey(int64_t value)
{
    return static_cast<uint64_t>(value) ^ (uint64_t{1} << 63);
}

std::vector<uint64_t> SortKeys(const std::vector<FileRef>& files, int32_t sortColumn, const std::wstring& unknownType)
{
    std::vector<uint64_t> keys(files.size());
    LocalHourCache hours;
    switch (sortColumn) {
    case SortByName: {
        std::vector<std::wstring> names(files.size());
        for (size_t i = 0; i < files.size(); ++i)
            names[i] = Lowered(files[i].Item().Name);
        return RanksOfTexts(names);
    }
    case SortBySize:
        for (size_t i = 0; i < files.size(); ++i)
            keys[i] = files[i].Item().Size;
        return keys;
    case SortByStatus:
        for (size_t i = 0; i < files.size(); ++i)
            keys[i] = static_cast<uint64_t>(files[i].Item().Status);
        return keys;
    case SortByType:
        return TextKeys(files, [&](const FoundItem& item) {
            return std::wstring_view(item.ChosenType ? item.ChosenType->Description : unknownType);
        });
    case SortByFolder:
        return TextKeys(files, [](const FoundItem& item) { return std::wstring_view(item.FolderPath); });
    case SortByModified:
    case SortByCreated:
        for (size_t i = 0; i < files.size(); ++i) {
            const FoundItem& item = files[i].Item();
            const uint64_t value = sortColumn == SortByModified ? item.Modified : item.Created;
            keys[i] = OrderedKey(SortableTime(value, item.TimeFormat, hours));
        }
        return keys;
    default:
        return keys;
    }
}

} // namespace

int64_t SortableTime(uint64_t value, FileSystemKind format)
{
    LocalHourCache cache;
    return SortableTime(value, format, cache);
}

void SortNodeFiles(ResultTreeNode& node, int32_t sortColumn, bool descending, const std::wstring& unknownType)
{
    if (sortColumn < SortByName || sortColumn > SortByCreated)
        return;
    node.SortColumn = sortColumn;
    node.SortDescending = descending ? 1 : 0;
    std::vector<FileRef>& files = node.Files;
    const std::vector<uint64_t> keys = SortKeys(files, sortColumn, unknownType);
    std::vector<std::pair<uint64_t, uint32_t>> order(files.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = {keys[i], i};
    if (descending)
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
    else
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FileRef> sorted;
    sorted.reserve(files.size());
    for (const auto& [key, index] : order)
        sorted.push_back(files[index]);
    files = std::move(sorted);
}
