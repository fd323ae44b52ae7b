#include "formats/detect/JpegFileSize.h"

#include "filesystems/DataReader.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/Signature.h"

#include <algorithm>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Reaches past the end-of-image marker: how far a following image or table may begin.
constexpr uint64_t LookAheadLength = 512;
// A run of padding after an end marker this long is remembered for the walks that reach it later.
constexpr uint64_t LongPadding = 4096;

// The places of the walk: where an image must begin (FF D8), where a marker is read, and at a
// scan's end-of-image marker, which the scans of many files may share.
enum WalkState : uint8_t { AtImageStart, AtMarker, AtEndOfImage };

// The walk depends on the bytes alone (the searches for the end marker included) and is remembered
// in the memo, except where a step reads past the view: at the view's end, and where no end marker
// lies before it.
class CJpegWalk
{
public:
    CJpegWalk(CDataReader& reader, CByteSearchMemo* memo)
        : m_reader(reader), m_length(reader.GetViewLength()), m_memo(memo), m_endSearch(reader, memo),
          m_followerSearch(reader, memo),
          m_walk(memo != nullptr ? &memo->Walks(CByteSearchMemo::Walk::JpegMarkers) : nullptr,
                 reader.GetViewStart(), m_length)
    {
    }

    uint64_t Run()
    {
        uint64_t position = 0;
        uint8_t state = AtImageStart;
        for (;;) {
            if (const auto known = m_walk.Visit(state, position)) {
                if (known->Final)
                    return known->Position;
                state = known->State;
                position = known->Position;
                continue;
            }
            if (state == AtImageStart) {
                m_walk.Reads(position + 2);
                if (m_reader.ReadU16(position) != 0xFFD8) {
                    m_walk.Break();
                    return m_length;
                }
                position += 2;
                state = AtMarker;
                continue;
            }
            if (state == AtEndOfImage) {
                const uint64_t end = position;
                position = end + 2;
                const Step step = AfterEndOfImage(end, position);
                if (step == Step::Done) {
                    m_walk.Finish(position);
                    return position;
                }
                state = step == Step::Restart ? AtImageStart : AtMarker;
                continue;
            }
            switch (StepMarker(position)) {
            case Step::Restart:
                state = AtImageStart;
                continue;
            case Step::NoEnd:
                m_walk.Break();
                return m_length;
            case Step::Done:
                return position;
            case Step::Next:
                continue;
            case Step::EndOfImage:
                state = AtEndOfImage;
                continue;
            }
        }
    }

private:
    enum class Step { Next, Done, NoEnd, Restart, EndOfImage };

    // One step of the marker walk from position: to the next marker (Next), to the end-of-image
    // marker that ends a scan's data (EndOfImage, with position at it), or to the end (Done, with
    // position at the end found; NoEnd when the scan's data has no end marker).
    Step StepMarker(uint64_t& position)
    {
        if (position >= m_length) {
            m_walk.Break(); // where the last step lands past the view depends on where the view ends
            return Step::Done;
        }
        m_walk.Reads(position + 2);
        const uint16_t marker = m_reader.ReadU16(position);
        if ((marker >> 8) != 0xFF)
            return Finish(Step::Done, position);
        if (marker == 0xFFFF) {
            position += 1;
            return Step::Next;
        }
        if (marker == 0xFFD9) {
            position += 2;
            return Finish(Step::Done, position);
        }
        m_walk.Reads(position + 4);
        const uint16_t segmentLength = m_reader.ReadU16(position + 2);
        if (segmentLength == 0xFFFF)
            return Finish(Step::Done, position);
        position += segmentLength + 2;
        if (marker != 0xFFDA)
            return Step::Next;

        // The scan's entropy-coded data runs to the next end-of-image marker. The search may wait
        // for data still to come and leave the walk: what the walk learnt up to here is kept first.
        m_walk.Keep();
        const uint64_t end = m_endSearch.Find(position, m_length, {"\xFF\xD9"sv});
        if (end == CByteSearch::NotFound)
            return Step::NoEnd;
        m_walk.Reads(end + 2);
        position = end;
        return Step::EndOfImage;
    }

    Step Finish(Step step, uint64_t position)
    {
        m_walk.Finish(position);
        return step;
    }

    // Looks at what follows an end-of-image marker: an image that follows (Restart), a trailer whose
    // end is known (Done), or anything else (NoEnd: the marker walk goes on at position).
    Step AfterEndOfImage(uint64_t end, uint64_t& position)
    {
        // A look-ahead that the view cuts short may miss what a longer view would find.
        m_walk.Reads(end + 2 + LookAheadLength);
        const uint64_t lookAheadEnd = std::min(end + 2 + LookAheadLength, m_length);
        if (const uint64_t found = NextImageOrTable(end + 2, lookAheadEnd); found != CByteSearch::NotFound) {
            position = found;
            if (BytesAt(m_reader, found, "\xFF\xD8"sv))
                return Step::Restart;
        }
        // The steps below read at most 8 bytes from here before the trailers' tests.
        m_walk.Reads(position + 8);
        if (BytesAt(m_reader, position, "\x00\xFF"sv))
            position += 1;
        if (BytesAt(m_reader, position, "\xFF\xD8"sv))
            return Step::Restart;
        for (int i = 0; i < 2 && IsOneOf(m_reader.ReadU8(position), 0x00, 0x20); ++i)
            ++position;
        for (int i = 0; i < 2 && IsOneOf(m_reader.ReadU8(position), 0x0D, 0x0A); ++i)
            ++position;
        position = SkipPadding(position);
        // The trailers' tests read up to 41 bytes on, and the second one asks whether the view does.
        m_walk.Reads(position + 42);
        if (BytesAt(m_reader, position, "\xFF\xFF\xFF\xFF"sv)) {
            position += 160;
            return Step::Done;
        }
        if (BytesAt(m_reader, position, "\x00\xD9\x00\x00"sv) && position + 41 < m_length &&
            ContainsCanon(position + 13)) {
            position += 105 + static_cast<uint64_t>(m_reader.ReadU32(position + 37));
            return Step::Done;
        }
        return Step::NoEnd;
    }

    // Steps over FF D9 00 00 repeated from position on. A long run is remembered: the scans of many
    // files may end at it, and their walks then step over it once between them.
    uint64_t SkipPadding(uint64_t position)
    {
        const uint64_t base = m_reader.GetViewStart();
        const uint64_t viewEnd = base + m_length;
        JpegPaddingRun* run = m_memo != nullptr ? &m_memo->JpegPadding() : nullptr;
        const uint64_t at = base + position;
        if (run != nullptr && run->Known && run->From <= at && at <= run->To && (at - run->From) % 4 == 0 &&
            (run->AtViewEnd ? run->ViewEnd == viewEnd : run->To + 4 <= viewEnd)) {
            position = run->To - base;
            m_walk.Reads(position + 4);
            return position;
        }
        const uint64_t start = position;
        for (m_walk.Reads(position + 4);
             BytesAt(m_reader, position, "\xFF\xD9\x00\x00"sv) && position < m_length;
             m_walk.Reads(position + 4))
            position += 4;
        if (run != nullptr && position - start >= LongPadding)
            *run = JpegPaddingRun{true, position + 4 > m_length, base + start, base + position, viewEnd};
        return position;
    }

    // The first FF D8 or FF DB in [position, limit), or NotFound. Only the look-ahead is searched,
    // never the rest of the data; what was searched is remembered, so data full of end markers is
    // still read about once.
    uint64_t NextImageOrTable(uint64_t position, uint64_t limit)
    {
        const bool known = m_searchedFrom <= position && position <= m_searchedTo &&
                           (m_follower == CByteSearch::NotFound || m_follower >= position);
        if (!known) {
            m_searchedFrom = m_searchedTo = position;
            m_follower = CByteSearch::NotFound;
        }
        if (m_follower == CByteSearch::NotFound && limit > m_searchedTo) {
            m_follower = m_followerSearch.Find(m_searchedTo, limit, {"\xFF\xD8"sv, "\xFF\xDB"sv});
            m_searchedTo = limit;
        }
        return m_follower < limit ? m_follower : CByteSearch::NotFound;
    }

    bool ContainsCanon(uint64_t position)
    {
        uint8_t bytes[6];
        ReadFully(m_reader, position, bytes, sizeof bytes);
        return std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes).find("CANON") !=
               std::string_view::npos;
    }

    static bool IsOneOf(uint8_t value, uint8_t a, uint8_t b) { return value == a || value == b; }

    CDataReader& m_reader;
    const uint64_t m_length;
    CByteSearchMemo* m_memo;
    CByteSearch m_endSearch;
    CByteSearch m_followerSearch;
    CMemoWalk m_walk;
    uint64_t m_searchedFrom = CByteSearch::NotFound;
    uint64_t m_searchedTo = 0;
    uint64_t m_follower = CByteSearch::NotFound;
};

} // namespace

uint32_t GetJpegFileSize(CDataReader& reader, CByteSearchMemo* memo)
{
    reader.SetLittleEndian(false);
    const uint64_t size = CJpegWalk(reader, memo).Run();
    return Fit32(size);
}
