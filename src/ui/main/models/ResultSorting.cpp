#include "ui/main/models/ResultSorting.h"

#include <algorithm>
#include <ctime>
#include <cwctype>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/FileType.h"
#include "foundation/DisplayTexts.h"
#include "ui/main/models/FolderPathNames.h"
#include "ui/main/models/ResultTree.h"

namespace {

// mktime is slow: one day's conversions serve every time of that day, unless daylight saving
// changes within it; then each hour of the day is converted once.
class LocalTimeCache
{
public:
    int64_t Seconds(int year, int month, int day, int hour, int minute, int second)
    {
        if (year < 1900)
            return kEarliestSortableTime;
        const int64_t dayKey = (static_cast<int64_t>(year) * 16 + month) * 64 + day;
        auto found = m_days.find(dayKey);
        if (found == m_days.end()) {
            const int64_t midnight = Convert(year, month, day, 0);
            const int64_t lastHour = Convert(year, month, day, 23);
            const bool uniform = midnight != kEarliestSortableTime && lastHour == midnight + 23 * 3600;
            found = m_days.emplace(dayKey, Day{midnight, uniform}).first;
        }
        const Day& entry = found->second;
        if (entry.Midnight == kEarliestSortableTime)
            return kEarliestSortableTime;
        if (entry.Uniform)
            return entry.Midnight + hour * 3600 + minute * 60 + second;
        const int64_t hourKey = dayKey * 64 + hour;
        auto hourly = m_hours.find(hourKey);
        if (hourly == m_hours.end())
            hourly = m_hours.emplace(hourKey, Convert(year, month, day, hour)).first;
        if (hourly->second == kEarliestSortableTime)
            return kEarliestSortableTime;
        return hourly->second + minute * 60 + second;
    }

    // A FILETIME taken as local calendar time.
    int64_t FileTimeSeconds(uint64_t value)
    {
        constexpr uint64_t kTicksPerDay = 864'000'000'000ULL;
        const uint64_t dayKey = value / kTicksPerDay;
        auto found = m_fileDays.find(dayKey);
        if (found == m_fileDays.end()) {
            SystemTime time;
            if (!FileTimeToSystemTime(dayKey * kTicksPerDay, time)) {
                found = m_fileDays.emplace(dayKey, FileDay{}).first;
            } else {
                found = m_fileDays.emplace(dayKey, FileDay{time.year, time.month, time.day, true}).first;
            }
        }
        const FileDay& day = found->second;
        if (!day.Valid)
            return kEarliestSortableTime;
        const auto secondsOfDay = static_cast<int>((value % kTicksPerDay) / 10'000'000ULL);
        return Seconds(day.Year, day.Month, day.Day, secondsOfDay / 3600, secondsOfDay / 60 % 60,
                       secondsOfDay % 60);
    }

private:
    struct Day
    {
        int64_t Midnight;
        bool Uniform;
    };
    struct FileDay
    {
        int Year = 0, Month = 0, Day = 0;
        bool Valid = false;
    };

    static int64_t Convert(int year, int month, int day, int hour)
    {
        std::tm fields{};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_isdst = -1;
        fields.tm_wday = -1; // stays -1 only when the conversion failed
        const std::time_t seconds = std::mktime(&fields);
        return fields.tm_wday == -1 ? kEarliestSortableTime : static_cast<int64_t>(seconds);
    }

    std::unordered_map<int64_t, Day> m_days;
    std::unordered_map<int64_t, int64_t> m_hours;
    std::unordered_map<uint64_t, FileDay> m_fileDays;
};

int64_t SortableTime(uint64_t value, FileSystemKind format, LocalTimeCache& cache)
{
    if (format == FileSystemKind::NTFS)
        return cache.FileTimeSeconds(value);
    const uint16_t date = DosDateOf(value);
    const uint16_t time = DosTimeOf(value);
    return cache.Seconds(1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63,
                         (time & 31) * 2);
}

std::wstring Lowered(std::wstring_view text)
{
    std::wstring lowered(text);
    for (wchar_t& c : lowered)
        c = LowerChar(c);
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

// Folder paths ranked by their lower-cased texts, read a path piece at a time (the pieces between
// backslashes), so that a chain of folders thousands deep is never made into one text per folder.
// Two texts that agree up to a piece order by that piece, except that a piece which is a prefix of the
// other is followed by the text's end (before everything) or by a backslash; so below one piece, its
// children are ordered by their name followed by either mark, and all paths below a child follow its
// name-and-backslash mark together.
class CFolderRanks
{
public:
    CFolderRanks()
        : m_walk(FolderWalk::Names::EveryPiece, [this](uint32_t at, const std::wstring& name) {
              const auto [child, added] =
                  m_pieces[at].Children.try_emplace(Lowered(name), static_cast<uint32_t>(m_pieces.size()));
              const uint32_t index = child->second;
              if (added)
                  m_pieces.emplace_back();
              return index;
          })
    {
    }

    // The piece where the path ends; a path made whole from its text is read once per distinct text.
    uint32_t Add(const SharedPath& path)
    {
        if (!path.Parent().empty())
            return m_walk.End(path, 0);
        const auto found = m_wholeTexts.find(path.Tail());
        if (found != m_wholeTexts.end())
            return found->second;
        const uint32_t end = m_walk.End(path, 0);
        m_wholeTexts.emplace(path.Tail(), end);
        return end;
    }

    // Every piece's rank: equal for equal lower-cased texts, in the order of the texts.
    std::vector<uint64_t> Ranks() const
    {
        struct Mark
        {
            const std::wstring* Name;
            uint32_t Piece;
            bool Below; // the paths below the piece, not the piece's own path
        };
        const auto before = [](const Mark& a, const Mark& b) {
            const std::wstring& x = *a.Name;
            const std::wstring& y = *b.Name;
            const size_t common = std::min(x.size(), y.size());
            for (size_t i = 0; i < common; ++i)
                if (x[i] != y[i])
                    return x[i] < y[i];
            constexpr int64_t kEnd = INT64_MIN;
            const int64_t nextX = x.size() > common ? int64_t{x[common]} : a.Below ? int64_t{L'\\'} : kEnd;
            const int64_t nextY = y.size() > common ? int64_t{y[common]} : b.Below ? int64_t{L'\\'} : kEnd;
            return nextX < nextY;
        };
        const auto marksBelow = [&](uint32_t piece) {
            std::vector<Mark> marks;
            for (const auto& [name, child] : m_pieces[piece].Children) {
                marks.push_back({&name, child, false});
                if (!m_pieces[child].Children.empty())
                    marks.push_back({&name, child, true});
            }
            std::sort(marks.begin(), marks.end(), before);
            return marks;
        };
        std::vector<uint64_t> ranks(m_pieces.size());
        uint64_t next = 0;
        ranks[0] = next++; // the empty path
        // Our own stack: a chain of folders may be as deep as a disk holds.
        struct Frame
        {
            std::vector<Mark> Marks;
            size_t Next = 0;
        };
        std::vector<Frame> stack;
        stack.push_back({marksBelow(0)});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.Next == top.Marks.size()) {
                stack.pop_back();
                continue;
            }
            const Mark mark = top.Marks[top.Next++];
            if (mark.Below)
                stack.push_back({marksBelow(mark.Piece)}); // top is stale from here
            else
                ranks[mark.Piece] = next++;
        }
        return ranks;
    }

private:
    struct Piece
    {
        std::map<std::wstring, uint32_t> Children; // by lower-cased name
    };
    using FolderWalk = CFolderPathWalk<uint32_t>;

    std::vector<Piece> m_pieces = std::vector<Piece>(1); // 0: where every path starts
    std::unordered_map<std::wstring_view, uint32_t> m_wholeTexts;
    FolderWalk m_walk;
};

std::vector<uint64_t> FolderKeys(const std::vector<FileRef>& files)
{
    CFolderRanks folders;
    std::vector<uint32_t> pieces(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        pieces[i] = folders.Add(files[i].Item().FolderPath);
    const std::vector<uint64_t> ranks = folders.Ranks();
    std::vector<uint64_t> keys(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        keys[i] = ranks[pieces[i]];
    return keys;
}

// Signed times as unsigned keys that keep their order.
uint64_t OrderedKey(int64_t value)
{
    return static_cast<uint64_t>(value) ^ (uint64_t{1} << 63);
}

std::vector<uint64_t> SortKeys(const std::vector<FileRef>& files, int32_t sortColumn,
                               const std::wstring& unknownType)
{
    std::vector<uint64_t> keys(files.size());
    LocalTimeCache hours;
    switch (sortColumn) {
    case ColumnSize:
        for (size_t i = 0; i < files.size(); ++i)
            keys[i] = files[i].Item().Size;
        return keys;
    case ColumnStatus:
        for (size_t i = 0; i < files.size(); ++i)
            keys[i] = static_cast<uint64_t>(files[i].Item().Status);
        return keys;
    case ColumnType: {
        // Few types: each is ranked once, by its pointer.
        std::unordered_map<const FileType*, uint32_t> typeIndex;
        std::vector<std::wstring> descriptions;
        std::vector<uint32_t> itemType(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            const FileType* type = files[i].Item().ChosenType;
            auto found = typeIndex.find(type);
            if (found == typeIndex.end()) {
                descriptions.push_back(Lowered(type ? type->Description : unknownType));
                found = typeIndex.emplace(type, static_cast<uint32_t>(descriptions.size() - 1)).first;
            }
            itemType[i] = found->second;
        }
        const std::vector<uint64_t> ranks = RanksOfTexts(descriptions);
        for (size_t i = 0; i < files.size(); ++i)
            keys[i] = ranks[itemType[i]];
        return keys;
    }
    case ColumnFolder:
        return FolderKeys(files);
    case ColumnModified:
    case ColumnCreated:
        for (size_t i = 0; i < files.size(); ++i) {
            const FoundItem& item = files[i].Item();
            const uint64_t value = sortColumn == ColumnModified ? item.Modified : item.Created;
            keys[i] = OrderedKey(SortableTime(value, item.TimeFormat, hours));
        }
        return keys;
    default:
        return keys;
    }
}

// Names ordered by their lower-cased texts. Every name is lower-cased once into one buffer, and its
// first eight code units are packed into two integers, so most comparisons never touch the texts.
std::vector<uint32_t> NameOrder(const std::vector<FileRef>& files)
{
    struct Key
    {
        uint64_t High;
        uint64_t Low;
        uint32_t Offset;
        uint32_t Length;
        uint32_t Index;
    };
    std::vector<Key> keys(files.size());
    std::vector<wchar_t> lowered;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::wstring& name = files[i].Item().Name;
        const auto offset = static_cast<uint32_t>(lowered.size());
        uint64_t packed[2] = {0, 0};
        for (size_t c = 0; c < name.size(); ++c) {
            const wchar_t lower = LowerChar(name[c]);
            lowered.push_back(lower);
            // Code units above 16 bits pack as the highest value; the full comparison tells them apart.
            if (c < 8)
                packed[c / 4] |= std::min<uint64_t>(static_cast<uint64_t>(lower), 0xFFFF)
                                 << (48 - 16 * (c % 4));
        }
        keys[i] = {packed[0], packed[1], offset, static_cast<uint32_t>(name.size()),
                   static_cast<uint32_t>(i)};
    }
    const wchar_t* texts = lowered.data();
    std::sort(keys.begin(), keys.end(), [texts](const Key& a, const Key& b) {
        if (a.High != b.High)
            return a.High < b.High;
        if (a.Low != b.Low)
            return a.Low < b.Low;
        return std::wstring_view(texts + a.Offset, a.Length) < std::wstring_view(texts + b.Offset, b.Length);
    });
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].Index;
    return order;
}

} // namespace

int64_t SortableTime(uint64_t value, FileSystemKind format)
{
    LocalTimeCache cache;
    return SortableTime(value, format, cache);
}

void SortNodeFiles(ResultTreeNode& node, int32_t sortColumn, bool descending, const std::wstring& unknownType)
{
    if (sortColumn < ColumnName || sortColumn > ColumnCreated)
        return;
    node.SortColumn = sortColumn;
    node.SortDescending = descending ? 1 : 0;
    std::vector<FileRef>& files = node.Files;
    if (sortColumn == ColumnName) {
        std::vector<uint32_t> order = NameOrder(files);
        // Names that compare equal have no defined order, so the reverse serves as descending.
        if (descending)
            std::reverse(order.begin(), order.end());
        std::vector<FileRef> sorted;
        sorted.reserve(files.size());
        for (uint32_t index : order)
            sorted.push_back(files[index]);
        files = std::move(sorted);
        return;
    }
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
