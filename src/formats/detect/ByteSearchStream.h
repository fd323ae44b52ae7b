#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// One search of a stream's pattern set Set over the source's positions [From, End).
struct ByteSearchQuery
{
    size_t Set = 0;
    uint64_t From = 0;
    uint64_t End = 0;

    bool operator==(const ByteSearchQuery&) const = default;
};

// A search that waits for blocks of the stream still to come; none of its patterns begins in
// [From, SearchedTo).
struct ByteSearchWait
{
    ByteSearchQuery Query;
    uint64_t SearchedTo = 0;
};

// Thrown by a search whose answer lies in blocks of the stream still to come, through the size
// rules to the one who runs them. Not a std::exception: the handlers that take any fault of a size
// rule for "size unknown" let it pass.
struct CByteSearchPending
{
    ByteSearchWait Wait;
};

// What one search of a sizing run gave (a source position, or CByteSearch::NotFound), so that the
// run, resumed, asks nothing twice.
struct ByteSearchAnswer
{
    ByteSearchQuery Query;
    uint64_t Position = 0;
};

// The bytes of a source as a one-pass reader hands them over, block after block in ascending order,
// seen by the searches that sizing runs (CByteSearch through a memo attached to this stream): a
// search is answered in place from the block held now, and one that needs blocks still to come
// throws CByteSearchPending instead of reading ahead, so that the file is sized again once they
// have come. A sizing run that resumes replays the answers of the runs before it, which therefore
// read nothing again. What the stream cannot answer (positions it has passed, bytes it could not
// read, a run that may not wait) is searched through the source as before. Each pattern set is
// searched only as far as someone asks, each byte of a block about once per set. Positions are the
// source's own. One thread.
class CByteSearchStream
{
public:
    // limit: the source's end, as the readers that search it see it; the stream holds filler past it.
    explicit CByteSearchStream(uint64_t limit) : m_limit(limit) {}

    // The block held from now on: bytes [first, first + size) as a reader of the source reads them.
    // The next block begins at next when more come: searches at positions from next on wait for it.
    // The bytes stay valid until the next call of Take or End.
    void Take(uint64_t first, const uint8_t* bytes, uint64_t size, uint64_t next, bool more);
    // No block is held and none follows.
    void End();

    // Whether the search a run waits on is answered now; when it is not, it takes in what the block
    // held (SearchedTo moves on).
    bool IsAnswerable(ByteSearchWait& wait);

    // Scopes one sizing run: answers holds what earlier runs of the same file answered and receives
    // this run's; waited is the search the last run waited on; a run that may not wait (or has
    // asked many searches already) searches the source for what the stream cannot answer.
    class CRun
    {
    public:
        CRun(CByteSearchStream& stream, std::vector<ByteSearchAnswer>& answers, const ByteSearchWait* waited,
             bool mayWait);
        ~CRun();
        CRun(const CRun&) = delete;
        CRun& operator=(const CRun&) = delete;

    private:
        friend class CByteSearchStream;
        bool MayWait() const;

        CByteSearchStream& m_stream;
        std::vector<ByteSearchAnswer>& m_answers;
        const ByteSearchWait* m_waited;
        bool m_mayWait;
        size_t m_replayed = 0;
    };

private:
    friend class CByteSearch;

    // How a search is answered: from an earlier run (Known), from the stream (Found, the position
    // or NotFound), or by searching the source from a position on (Read: none lies before it).
    struct Reply
    {
        enum class Kind { Known, Found, Read };
        Kind How = Kind::Read;
        uint64_t Position = 0;
    };

    // One pattern set and, for the block held, the span searched and the matches found in it.
    struct Set
    {
        std::vector<std::string> Patterns;
        size_t Longest = 0;
        uint64_t SpanFrom = 0;
        uint64_t SpanTo = 0;
        bool Searched = false;
        std::vector<uint64_t> Matches;
        // Per pattern, its first occurrence at or after SpanTo (valid when NextKnown).
        std::vector<uint64_t> Next;
        std::vector<char> NextKnown;
    };
    // Where the stream stands on one search: found or not, waiting, or to be read from a position.
    struct Located
    {
        enum class Kind { Found, None, Wait, Read };
        Kind What = Kind::None;
        uint64_t Position = 0;
    };

    // Answers the search of [from, end) of the view at base (from < end), unless it throws
    // CByteSearchPending. Read positions are relative to the view.
    Reply Ask(uint64_t base, uint64_t limit, uint64_t from, uint64_t end,
              std::initializer_list<std::string_view> patterns);
    // What a search answered by reading gave, for the run's answers.
    void Learn(uint64_t base, uint64_t found);

    size_t SetOf(std::initializer_list<std::string_view> patterns);
    Located Locate(size_t set, uint64_t start, uint64_t end);
    // The first position this block may answer for the set's patterns at or after position (below
    // EndOf), or NotFound.
    uint64_t FirstMatch(Set& set, uint64_t position);
    uint64_t EndOf(const Set& set) const;
    // Every match in [from, to) of the block, ascending.
    std::vector<uint64_t> MatchesIn(const Set& set, uint64_t from, uint64_t to) const;
    uint64_t Occurrence(const std::string& pattern, uint64_t from, uint64_t to) const;

    uint64_t m_limit;
    const uint8_t* m_bytes = nullptr;
    uint64_t m_first = 0;
    uint64_t m_size = 0;
    uint64_t m_next = 0;
    bool m_more = false;
    std::vector<Set> m_sets;
    CRun* m_run = nullptr;
    // The search asked last, while a run learns its answer.
    ByteSearchAnswer m_asked;
};
