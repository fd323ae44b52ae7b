#include "ui/main/preview/rtf/RtfReader.h"

#include <cstring>
#include <string_view>

#include "formats/text/AnsiText.h"

namespace {

// Deepest group nesting read; a brace beyond it ends the reading.
constexpr size_t kMaxDepth = 512;
// Letters taken into one control word; any letters after these are read as text.
constexpr size_t kMaxWordLength = 32;
// Digits that count toward a parameter; later digits are consumed and ignored, so the value fits
// in int64.
constexpr int kMaxDigits = 10;

// A brace pushes a copy of the current state, so a child group starts with its parent's format,
// alignment, skipping and colour-table flag.
struct GroupState
{
    RtfRun Format; // the character format; its text stays empty
    RtfAlignment Alignment = RtfAlignment::Left;
    bool Skipped = false; // inside a destination that is not shown
    bool ColourTable = false;
    int UnicodeSkip = 1;
};

class CRtfParser
{
public:
    CRtfParser(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    RtfContent Parse()
    {
        // Data that does not start with the five bytes {\rtf gives empty content.
        if (m_size < 5 || std::memcmp(m_data, "{\\rtf", 5) != 0)
            return {};
        // A root state lies under the document's own group, so text after its closing brace is
        // still read. Only a further closing brace empties the stack and ends the loop.
        m_stack.emplace_back();
        while (m_at < m_size && !m_stack.empty())
            Step();
        // Keeps a last paragraph that has runs but no \par; the stack may be empty here.
        EndParagraph(false);
        return std::move(m_content);
    }

private:
    GroupState& State() { return m_stack.back(); }

    void Step()
    {
        const uint8_t byte = m_data[m_at++];
        switch (byte) {
        case '{':
            if (m_stack.size() >= kMaxDepth) {
                m_at = m_size; // nesting this deep is no document: stop with what was read
                return;
            }
            m_stack.push_back(State());
            // A pending fallback skip does not cross a group boundary.
            m_pendingSkip = 0;
            break;
        case '}':
            m_stack.pop_back();
            m_pendingSkip = 0;
            break;
        case '\\':
            ControlWord();
            break;
        case '\r':
        case '\n':
            break;
        default:
            // Inside the colour table a semicolon closes an entry; other bytes there fall into a
            // skipped group and are dropped.
            if (State().ColourTable && byte == ';')
                EndColour();
            else
                Character(AnsiCharToWide(byte));
            break;
        }
    }

    void ControlWord()
    {
        // A backslash as the last byte is dropped.
        if (m_at >= m_size)
            return;
        const uint8_t first = m_data[m_at];
        if (!IsLetter(first)) {
            ++m_at;
            ControlSymbol(first);
            return;
        }
        const size_t start = m_at;
        while (m_at < m_size && IsLetter(m_data[m_at]) && m_at - start < kMaxWordLength)
            ++m_at;
        const std::string_view word(reinterpret_cast<const char*>(m_data + start), m_at - start);
        bool hasParameter = false;
        int64_t parameter = 0;
        bool negative = false;
        if (m_at < m_size && m_data[m_at] == '-') {
            negative = true;
            ++m_at;
        }
        // Example: \fs240 gives 240; of a 12-digit number only the first 10 digits count.
        for (int digits = 0; m_at < m_size && IsDigit(m_data[m_at]); ++m_at, ++digits) {
            if (digits < kMaxDigits)
                parameter = parameter * 10 + (m_data[m_at] - '0');
            hasParameter = true;
        }
        if (negative)
            parameter = -parameter;
        // One space ends the word and is consumed with it; a second space is text.
        if (m_at < m_size && m_data[m_at] == ' ')
            ++m_at;
        Apply(word, hasParameter, parameter);
    }

    void ControlSymbol(uint8_t symbol)
    {
        switch (symbol) {
        case '\'': {
            // A \' too close to the data end is dropped without consuming anything.
            if (m_at + 2 > m_size)
                return;
            const int high = HexValue(m_data[m_at]);
            const int low = HexValue(m_data[m_at + 1]);
            m_at += 2;
            // Both hex digits are consumed even when one is invalid, and then no character
            // results. \'e9 gives 14*16+9 = 233, which AnsiCharToWide maps.
            if (high >= 0 && low >= 0)
                Character(AnsiCharToWide(static_cast<uint8_t>(high * 16 + low)));
            break;
        }
        case '*':
            State().Skipped = true; // an optional destination this reader does not know
            break;
        case '~':
            // No-break space.
            Character(0xA0);
            break;
        case '_':
            Character('-');
            break;
        case '-':
            break; // optional hyphen
        case '\r':
        case '\n':
            // A backslash before a line break ends the paragraph, as \par does.
            EndParagraph(true);
            break;
        default:
            Character(symbol);
            break; // \\ \{ \} and anything else stand for themselves
        }
    }

    void Apply(std::string_view word, bool hasParameter, int64_t parameter)
    {
        GroupState& state = State();
        // A bare word or a nonzero parameter turns a toggle on: \b and \b1 turn bold on, \b0 turns
        // it off.
        const bool on = !hasParameter || parameter != 0;
        if (word == "bin") {
            // Binary data: skipped whatever the destination, never past the end.
            const uint64_t count = hasParameter && parameter > 0 ? static_cast<uint64_t>(parameter) : 0;
            // Compared against the bytes left, so the addition cannot overflow: \bin100 with 40
            // bytes left moves to the data end.
            m_at = count > m_size - m_at ? m_size : m_at + static_cast<size_t>(count);
        } else if (word == "fonttbl" || word == "stylesheet" || word == "info" || word == "pict" ||
                   word == "object" || word == "fldinst" || word == "header" || word == "footer" ||
                   word == "footnote" || word == "listtable" || word == "listoverridetable") {
            // The group's text is dropped, and so is the text of every group nested inside it,
            // since each copies this state.
            state.Skipped = true;
        } else if (word == "colortbl") {
            state.ColourTable = true;
            state.Skipped = true;
            // A new table replaces any earlier one.
            m_colours.clear();
            m_colour = -1;
        } else if (state.ColourTable) {
            // Only a component's low byte counts. \red255 sets bits 16 to 23 of the entry being
            // built, and a component on an unset entry starts from 0.
            const int value = static_cast<int>(parameter & 0xFF);
            if (word == "red")
                m_colour = (m_colour < 0 ? 0 : m_colour & 0x00FFFF) | (value << 16);
            else if (word == "green")
                m_colour = (m_colour < 0 ? 0 : m_colour & 0xFF00FF) | (value << 8);
            else if (word == "blue")
                m_colour = (m_colour < 0 ? 0 : m_colour & 0xFFFF00) | value;
        } else if (word == "par" || word == "page") {
            EndParagraph(true);
        } else if (word == "line") {
            // Inside a skipped group no line is counted, and Unit drops the character.
            if (!state.Skipped && !LineEnds())
                return;
            Character(0x2028);
        } else if (word == "tab") {
            Character('\t');
        } else if (word == "u" && hasParameter) {
            const int64_t unit = parameter < 0 ? parameter + 65536 : parameter;
            if (unit >= 0 && unit <= 0xFFFF)
                Unit(static_cast<char16_t>(unit));
            // The next UnicodeSkip characters, each \'hh counting as one, are dropped by
            // Character.
            m_pendingSkip = state.UnicodeSkip;
        } else if (word == "uc" && hasParameter) {
            // Clamped to the range 0 to 16.
            state.UnicodeSkip = parameter < 0 ? 0 : static_cast<int>(parameter > 16 ? 16 : parameter);
        } else if (word == "pard") {
            state.Alignment = RtfAlignment::Left;
        } else if (word == "plain") {
            // Resets the character format to the RtfRun defaults.
            state.Format = RtfRun{};
        } else if (word == "b") {
            state.Format.Bold = on;
        } else if (word == "i") {
            state.Format.Italic = on;
        } else if (word == "ul") {
            state.Format.Underline = on;
        } else if (word == "ulnone") {
            state.Format.Underline = false;
        } else if (word == "fs" && hasParameter && parameter > 0 && parameter <= 3276) {
            // Only 1 to 3276 half-points are taken; other values leave the size as it was.
            state.Format.HalfPoints = static_cast<int>(parameter);
        } else if (word == "cf" && hasParameter) {
            // Index 0 and any index beyond the table give -1, the default colour.
            state.Format.Colour = parameter > 0 && static_cast<uint64_t>(parameter) < m_colours.size()
                                      ? m_colours[static_cast<size_t>(parameter)]
                                      : -1;
        } else if (word == "ql" || word == "qj") {
            // Justified text is shown left-aligned.
            state.Alignment = RtfAlignment::Left;
        } else if (word == "qc") {
            state.Alignment = RtfAlignment::Centre;
        } else if (word == "qr") {
            state.Alignment = RtfAlignment::Right;
        }
    }

    void EndColour()
    {
        // An entry that had no components stays -1, so an empty entry means the default colour.
        m_colours.push_back(m_colour);
        m_colour = -1;
    }

    void Character(char16_t unit)
    {
        // Each character uses up one pending skip, whether or not it would be shown.
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        Unit(unit);
    }

    void Unit(char16_t unit)
    {
        const GroupState& state = State();
        if (state.Skipped)
            return;
        // A long paragraph goes on in a new piece (never between the halves of a surrogate pair).
        if (m_pieceLength >= kMaxRtfParagraphPiece && (unit < 0xDC00 || unit > 0xDFFF)) {
            // The piece break counts as a line; when no lines are left, the reading is cut
            // instead.
            if (!LineEnds())
                return;
            m_content.Paragraphs.push_back(std::move(m_paragraph));
            m_paragraph = RtfParagraph{};
            m_pieceLength = 0;
        }
        // Limits are checked before each unit is added, so the cut falls exactly at the limit.
        if (m_lines == kMaxShownRtfLines || m_characters == kMaxShownRtfCharacters) {
            Cut();
            return;
        }
        // The paragraph takes the alignment of its latest character, and EndParagraph then sets it
        // from the state in force at its end.
        m_paragraph.Alignment = state.Alignment;
        std::vector<RtfRun>& runs = m_paragraph.Runs;
        // A run starts only where the format changes; m_runs counts runs over the whole document.
        if (runs.empty() || !SameFormat(runs.back(), state.Format)) {
            if (m_runs == kMaxShownRtfRuns) {
                Cut();
                return;
            }
            ++m_runs;
            runs.push_back(state.Format);
            runs.back().Text.clear();
        }
        runs.back().Text.push_back(unit);
        ++m_characters;
        ++m_pieceLength;
    }

    // Counts a line that ends; false, and the reading ends, when all the lines shown have been read
    // and the text goes on.
    bool LineEnds()
    {
        if (m_lines == kMaxShownRtfLines) {
            Cut();
            return false;
        }
        ++m_lines;
        return true;
    }

    void Cut()
    {
        // Sets the cut flag and moves to the data end, so Parse's loop stops after the current
        // step.
        m_content.Cut = true;
        m_at = m_size;
    }

    void EndParagraph(bool explicitEnd)
    {
        // A paragraph end inside a skipped group ends nothing.
        if (!m_stack.empty() && State().Skipped)
            return;
        // At the data end an empty paragraph is dropped, while an explicit end keeps even an empty
        // one as a blank line.
        if (!explicitEnd && m_paragraph.Runs.empty())
            return;
        if (explicitEnd && !LineEnds())
            return;
        // The alignment in force at the paragraph's end overrides the one its characters set.
        if (!m_stack.empty())
            m_paragraph.Alignment = State().Alignment;
        m_content.Paragraphs.push_back(std::move(m_paragraph));
        m_paragraph = RtfParagraph{};
        m_pieceLength = 0;
    }

    // Compares every field but the text.
    static bool SameFormat(const RtfRun& a, const RtfRun& b)
    {
        return a.Bold == b.Bold && a.Italic == b.Italic && a.Underline == b.Underline &&
               a.HalfPoints == b.HalfPoints && a.Colour == b.Colour;
    }
    static bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
    static int HexValue(uint8_t c)
    {
        if (IsDigit(c))
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    std::vector<GroupState> m_stack;
    RtfContent m_content;
    RtfParagraph m_paragraph;
    std::vector<int32_t> m_colours;
    int32_t m_colour = -1;
    int m_pendingSkip = 0;
    size_t m_lines = 0; // paragraph ends and line breaks read
    size_t m_characters = 0;
    size_t m_runs = 0;
    size_t m_pieceLength = 0; // characters of the paragraph's last piece
};

} // namespace

RtfContent ReadRtf(const uint8_t* data, size_t size)
{
    // Null data gives empty content, whatever the size.
    if (!data)
        return {};
    return CRtfParser(data, size).Parse();
}
