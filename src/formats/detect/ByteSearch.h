#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/detect/WalkMemo.h"

class CByteSearchStream;
class CDataReader;

// What earlier searches learnt about where patterns lie in one source, for searches through views
// at many starts over that source: a raw pass sizes every file it finds by searching for its end
// marker, and without this each search would read on to the end of its view again, so that the
// same bytes are read once per file found before them. Positions are the source's own (view start
// plus position). Only what holds whatever view is looked through is kept: facts about positions
// whose every pattern byte lies inside the view searched. One per source, one thread at a time.
// A pass that reads the source itself in one stream attaches it: searches are then answered from
// the stream where it can (CByteSearchStream), and from the memo and reads only where it cannot.
// The memo also keeps where the walks along a file's blocks went (CWalkMemo), one memo per kind of
// walk, for the same reason.
// Where the decoding of a GIF image's LZW data stood after some code: enough to go on from there.
struct LzwCheckpoint
{
    uint64_t Position = 0; // the source position of the next byte to read
    uint64_t Produced = 0; // pixels so far
    uint32_t BlockLeft = 0;
    uint32_t Bits = 0;
    uint32_t BitCount = 0;
    uint32_t Width = 0;
    uint32_t Next = 0;
    uint32_t Previous = 0;
    bool HavePrevious = false;
    std::vector<uint16_t> Lengths; // of the codes below Next
};

// What the decodings of one image's LZW data left: checkpoints, ascending, and where one that ran to
// its end without the pixel count stopping it ended.
struct LzwImage
{
    std::vector<LzwCheckpoint> Points;
    bool Ended = false;
    bool Valid = false;
    bool AtDataEnd = false; // it ended at the view's end, at ViewEnd
    uint64_t ViewEnd = 0;
    uint64_t End = 0; // the source position after the last byte read
    uint32_t BlockLeft = 0;
    uint64_t Produced = 0; // the pixel counts above this end alike
};

// Where the last long run of the padding some cameras write after a JPEG's end marker (FF D9 00 00,
// again and again) ended, from where it began (source positions): a run that ends where it ends
// for any view reaching past it, or (AtViewEnd) only for views that end at ViewEnd.
struct JpegPaddingRun
{
    bool Known = false;
    bool AtViewEnd = false;
    uint64_t From = 0;
    uint64_t To = 0;
    uint64_t ViewEnd = 0;
};

class CByteSearchMemo
{
public:
    enum class Walk { GifBlocks, JpegMarkers, MovieAtoms, ZipRecords, RarBlocks, Count };

    void AttachStream(CByteSearchStream* stream) { m_stream = stream; }
    CWalkMemo& Walks(Walk kind) { return m_walks[static_cast<size_t>(kind)]; }
    // What the decodings of the image data at source position imageData left, for a walk whose view
    // starts at viewStart (what images further behind left is let go); none when nothing is known
    // of it and create is false.
    LzwImage* LzwImageAt(uint64_t imageData, uint64_t viewStart, bool create);
    JpegPaddingRun& JpegPadding() { return m_jpegPadding; }
    // Counts a checkpoint added; false once they take more memory than the memo may.
    bool AddsLzwCheckpoint();

private:
    friend class CByteSearch;

    // For one set of patterns: none starts at any position in [From, To), and one starts at To when
    // MatchAtTo.
    struct Known
    {
        std::vector<std::string> Patterns;
        uint64_t From = 0;
        uint64_t To = 0;
        bool MatchAtTo = false;
    };

    Known& For(std::initializer_list<std::string_view> patterns);

    std::vector<Known> m_known;
    CByteSearchStream* m_stream = nullptr;
    std::array<CWalkMemo, static_cast<size_t>(Walk::Count)> m_walks;
    std::map<uint64_t, LzwImage> m_lzw;
    size_t m_lzwCheckpoints = 0;
    JpegPaddingRun m_jpegPadding;
};

// Finds byte patterns in a reader's data by reading it in windows of 102400 bytes, so that a
// pattern that spans two windows is found as well. The window belongs to the object: one per call
// of a size rule, never shared between threads. With a memo, what is already known of the source
// is not searched again.
class CByteSearch
{
public:
    static constexpr uint64_t NotFound = ~0ull;
    static constexpr uint32_t WindowSize = 102400;

    explicit CByteSearch(CDataReader& reader, CByteSearchMemo* memo = nullptr)
        : m_reader(reader), m_memo(memo)
    {
    }

    // The first position in [from, end) where one of the patterns begins; NotFound when none does.
    // Throws CByteSearchPending when the memo's stream will answer it only with blocks still to come.
    uint64_t Find(uint64_t from, uint64_t end, std::initializer_list<std::string_view> patterns);

private:
    // What the memo knows, and reads for the rest.
    uint64_t FindRemembered(uint64_t from, uint64_t end, std::initializer_list<std::string_view> patterns,
                            size_t longest);
    uint64_t Scan(uint64_t from, uint64_t end, std::initializer_list<std::string_view> patterns,
                  size_t longest);
    // Loads the window with the bytes from position on; bytes past the data read as 0xCC.
    void Load(uint64_t position, uint32_t count);

    CDataReader& m_reader;
    CByteSearchMemo* m_memo;
    std::vector<uint8_t> m_window;
    uint64_t m_windowStart = 0;
};

// Places count bytes from position into destination, looping over a windowed source; what lies
// past the data becomes 0xCC. Returns the bytes that came from the data.
uint32_t ReadFully(CDataReader& reader, uint64_t position, uint8_t* destination, uint32_t count);

// Whether the data holds these bytes at this position (filler past the end never matches them
// unless they are 0xCC themselves).
bool BytesAt(CDataReader& reader, uint64_t position, std::string_view bytes);
