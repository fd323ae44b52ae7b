#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Where walks along the blocks of one kind of file in one source went, for walks from many starts
// over that source: a raw pass sizes a file at every cluster, and when the blocks of one file run on
// through the clusters after it, the headers there start walks that join the same blocks and would
// each step along them to the end of the view again. A walk is a chain of states (a kind of place
// and a source position) in which each step leads to a later position from the bytes alone; two
// walks that meet at one state go on alike. So each walk leaves, at the first state it reaches in
// each 4 KiB of the source, what it came to from there: its result, or the state where what it
// learnt stops (a step that reads past its view, or that depends on more than the bytes). A later
// walk that reaches such a state takes the result, or goes on from that state; it meets the earlier
// walk at the latest 4 KiB after the place they joined. One per source and kind, one thread at a
// time; positions are the source's own.
class CWalkMemo
{
public:
    // Every state visited by the walks through this memo, for benchmarks and tests.
    uint64_t Steps() const { return m_steps; }
    // Every outcome written, at a state or over what a walk had learnt before, and the states with an
    // outcome now, for benchmarks and tests.
    uint64_t Writes() const { return m_writes; }
    size_t Records() const { return m_known.size(); }

private:
    friend class CMemoWalk;

    struct Outcome
    {
        // True: the walk ends with Position as its result; false: it goes on at State, Position.
        bool Final = false;
        uint8_t State = 0;
        uint64_t Position = 0;
        // The end of the bytes the steps that led there read: a walk whose view ends before it may
        // see other bytes there and walks itself.
        uint64_t Reach = 0;
        // The walks it holds for: those whose value (CMemoWalk) lies in [Least, Most].
        uint64_t Least = 0;
        uint64_t Most = ~0ull;
        // Set once a later walk went on from here: what that walk learnt holds here too.
        std::shared_ptr<Outcome> Forward;

        // Lets go of a chain of forwards one link at a time, however long it grew.
        ~Outcome();
    };

    // The outcome in slot, following what later walks learnt from it; slot is pointed at it.
    static const std::shared_ptr<Outcome>& Latest(std::shared_ptr<Outcome>& slot);

    // Keyed by position and state, both in one number.
    std::map<uint64_t, std::shared_ptr<Outcome>> m_known;
    uint64_t m_steps = 0;
    uint64_t m_writes = 0;
};

// One walk through a reader's view, using and adding to a memo (none: the walk goes on its own).
// The walker calls Visit at every state it reaches before it steps from there; Reads and Break
// describe the step; Finish gives the result. Positions given and returned are the view's own.
class CMemoWalk
{
public:
    // What is known from a state visited: the result (Final), or the state to go on from.
    struct Known
    {
        bool Final = false;
        uint8_t State = 0;
        uint64_t Position = 0;
    };

    // viewStart: the source position of the view's first byte; viewLength: how far the walk reads;
    // value: what, besides the bytes, some steps of the walk depend on (see Holds).
    CMemoWalk(CWalkMemo* memo, uint64_t viewStart, uint64_t viewLength, uint64_t value = 0);
    ~CMemoWalk() = default;
    CMemoWalk(const CMemoWalk&) = delete;
    CMemoWalk& operator=(const CMemoWalk&) = delete;

    // states: fewer than 4 kinds of place.
    std::optional<Known> Visit(uint8_t state, uint64_t position);
    // The step from the state visited last reads the bytes before end.
    void Reads(uint64_t end);
    // What is remembered stops at the state visited last: the step from there depends on more than
    // the bytes from there on, or reads past the view.
    void Break();
    // The step from the state visited last may leave the walk (by an exception) before it ends: what
    // was learnt so far is remembered as leading to that state, and learns where the walk goes from
    // there if it goes on.
    void Keep();
    // What the step from the state visited last did holds only for walks whose value lies in
    // [least, most] (this walk's among them): what is learnt from here on serves only those.
    void Holds(uint64_t least, uint64_t most);
    // The walk ends with this result (a position in the view's terms).
    void Finish(uint64_t result);

    // For walks with one kind of place, each step reading at its own place: where the walk that
    // arrives at position ends, from what is known or because position lies past the view (a longer
    // view would read on, so nothing is learnt there); nothing when it steps on from position, which
    // may have moved on to where an earlier walk stopped.
    std::optional<uint64_t> Arrive(uint64_t& position);

private:
    // Leaves the outcome at the states passed since the last one closed, and at those whose outcome
    // led this walk on.
    void Close(bool final, uint8_t state, uint64_t position);
    // Makes the stretch's outcome say this, and leaves it at the states passed before position (all
    // of them when final) and at the outcomes that led this walk on.
    void Record(bool final, uint8_t state, uint64_t position);

    CWalkMemo* m_memo;
    uint64_t m_base;
    uint64_t m_viewEnd;
    uint64_t m_value;
    uint8_t m_state = 0;
    uint64_t m_position = 0;
    uint64_t m_lastGranule = ~0ull;
    bool m_broken = false;
    uint64_t m_reach = 0;
    uint64_t m_least = 0;
    uint64_t m_most = ~0ull;
    std::vector<uint64_t> m_passed;
    // Outcomes of earlier walks this one went on from since it last recorded.
    std::vector<std::shared_ptr<CWalkMemo::Outcome>> m_joined;
    // The one outcome of the stretch since the last Close: each Keep updates it in place, so the
    // states it was left at learn on without being written again.
    std::shared_ptr<CWalkMemo::Outcome> m_outcome;
};
