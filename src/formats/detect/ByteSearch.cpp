#include "formats/detect/ByteSearch.h"

#include "filesystems/DataReader.h"

#include <algorithm>
#include <cstring>

uint32_t ReadFully(CDataReader& reader, uint64_t position, uint8_t* destination, uint32_t count)
{
    uint32_t placed = 0;
    while (placed < count) {
        const uint32_t got = reader.Read(position + placed, destination + placed, count - placed);
        if (got == 0)
            break;
        placed += got;
    }
    std::memset(destination + placed, CDataReader::kFiller, count - placed);
    return placed;
}

bool BytesAt(CDataReader& reader, uint64_t position, std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        if (reader.ReadU8(position + i) != static_cast<uint8_t>(bytes[i]))
            return false;
    return true;
}

void CByteSearch::Load(uint64_t position, uint32_t count)
{
    m_window.resize(count);
    ReadFully(m_reader, position, m_window.data(), count);
    m_windowStart = position;
}

uint64_t CByteSearch::Find(uint64_t from, uint64_t end, std::initializer_list<std::string_view> patterns)
{
    size_t longest = 0;
    for (std::string_view pattern : patterns)
        longest = std::max(longest, pattern.size());
    if (longest == 0)
        return NotFound;

    for (uint64_t start = from; start < end;) {
        // Searches that move forward by little reuse the window they already read.
        const bool covered =
            !m_window.empty() && start >= m_windowStart && start + longest <= m_windowStart + m_window.size();
        if (!covered)
            Load(start, static_cast<uint32_t>(WindowSize + longest - 1));
        const uint64_t offset = start - m_windowStart;
        // Start positions whose whole pattern lies inside the window.
        const uint64_t starts = std::min<uint64_t>(m_window.size() - (longest - 1) - offset, end - start);
        const std::string_view window(reinterpret_cast<const char*>(m_window.data()) + offset,
                                      starts + longest - 1);
        uint64_t best = NotFound;
        for (std::string_view pattern : patterns) {
            const size_t at = window.find(pattern);
            if (at != std::string_view::npos && at < starts)
                best = std::min<uint64_t>(best, at);
        }
        if (best != NotFound)
            return start + best;
        start += starts;
    }
    return NotFound;
}
