#include "formats/detect/TiffArrayMemo.h"

#include <algorithm>

bool CTiffArrayMemo::Claim(uint64_t owner, std::initializer_list<Span> spans)
{
    // Files are sized in the order of their places: arrays that end before this file begins belong
    // to files already sized and overlap no array of the files after it.
    while (!m_stretches.empty() && m_stretches.begin()->second.To <= owner)
        m_stretches.erase(m_stretches.begin());

    const auto meets = [&](uint64_t from, uint64_t to) {
        auto first = m_stretches.upper_bound(from);
        if (first != m_stretches.begin() && std::prev(first)->second.To > from)
            --first;
        auto last = first;
        while (last != m_stretches.end() && last->first < to)
            ++last;
        return std::pair{first, last};
    };
    for (const Span& span : spans) {
        if (span.From >= span.To)
            continue;
        const auto [first, last] = meets(span.From, span.To);
        for (auto it = first; it != last; ++it)
            if (it->second.Owner != owner)
                return false;
    }
    for (const Span& span : spans) {
        if (span.From >= span.To)
            continue;
        // The file's own stretches that this one meets become one.
        uint64_t from = span.From, to = span.To;
        const auto [first, last] = meets(from, to);
        if (first != last) {
            from = std::min(from, first->first);
            to = std::max(to, std::prev(last)->second.To);
            m_stretches.erase(first, last);
        }
        if (m_stretches.size() >= kMostStretches)
            m_stretches.erase(m_stretches.begin());
        m_stretches.emplace(from, Stretch{to, owner});
    }
    return true;
}
