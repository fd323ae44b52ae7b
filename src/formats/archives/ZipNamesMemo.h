#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

// What walks along the local headers of ZIP archives in one source learnt of the member names from
// each place on, for walks from many starts over that source: a raw pass types every cluster that
// begins a local header by the names of the members from there to the archive's end, and when the
// members of one archive run on through the clusters after it, the walk from each header there would
// list the same members to the end again. Each walk leaves, at the first header it reaches in each
// 4 KiB of the source, the marks of the names from there on and where that walk stopped; a later walk
// that reaches such a header takes them. Positions are the source's own. Shared by the threads that
// type one source's clusters.
class CZipNamesMemo
{
public:
    struct Outcome
    {
        // True: the walk from here ends with Marks; false: Marks are those of the members before
        // Next, where the walk stopped at the end of its view, and a walk with a longer view goes on.
        bool Final = false;
        uint8_t Marks = 0;
        uint64_t Next = 0;
        // The end of the bytes the walk from here read: a walk whose view ends before it walks itself.
        uint64_t Reach = 0;
    };

    // What is known from the local header at position, for a walk whose view ends at viewEnd.
    std::optional<Outcome> Find(uint64_t position, uint64_t viewEnd) const;
    void Keep(uint64_t position, const Outcome& outcome);

    // The headers walked from, for benchmarks and tests.
    uint64_t Steps() const { return m_steps; }
    void CountSteps(uint64_t steps);

private:
    mutable std::mutex m_lock;
    std::unordered_map<uint64_t, Outcome> m_known;
    uint64_t m_steps = 0;
};
