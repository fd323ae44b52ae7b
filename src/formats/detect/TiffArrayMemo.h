#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>

// The stretches of one source that the strip and tile arrays of TIFF files sized from it were read
// from, and the file each stretch belongs to (its first byte in the source). No two real files share
// these arrays. A raw pass meets headers inside the arrays of a file before them, or headers whose
// arrays all lie in one stretch: walking them again from every such header would read the
// stretch once per header. A header whose arrays overlap those of another file is not walked: where
// it ends is not known. A pass sizes its files in the order of their places, so stretches behind the
// file sized are let go. One per source, one thread at a time.
class CTiffArrayMemo
{
public:
    // At most this many stretches are kept; the furthest behind go first.
    static constexpr size_t kMostStretches = 1u << 16;

    struct Span
    {
        uint64_t From = 0;
        uint64_t To = 0;
    };

    // Whether the spans [From, To) (source positions) are free of the arrays of files other than
    // the one starting at owner; if so, they are kept as that file's.
    bool Claim(uint64_t owner, std::initializer_list<Span> spans);
    size_t Size() const { return m_stretches.size(); }

private:
    struct Stretch
    {
        uint64_t To = 0;
        uint64_t Owner = 0;
    };

    std::map<uint64_t, Stretch> m_stretches; // by first byte; no two overlap
};
