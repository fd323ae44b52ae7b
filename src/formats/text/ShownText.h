#pragma once

#include <cstddef>
#include <string>
#include <utility>

// What the text preview shows at most of a rich text. The text view spends about a kilobyte and
// microseconds on every line, and its wrapping lays out a paragraph in a time that grows with the
// square of its length and with its format runs: a million \par held the window for half a minute,
// 10,000 runs in one paragraph for thirteen seconds. Past any of these caps the content is cut.
// The preview's rich-text reader applies them; the document readers stop taking text there.
constexpr size_t kMaxShownRtfLines = 20000; // paragraph ends and line breaks
constexpr size_t kMaxShownRtfCharacters = size_t{1} << 20;
constexpr size_t kMaxShownRtfRuns = 20000;
// A longer paragraph is shown in pieces of this many characters, each a paragraph of its own.
constexpr size_t kMaxRtfParagraphPiece = 4096;

// Gathers a document's text (UTF-16 units, as TextToRtf takes them) until the preview would show
// no more of it, counting as the rich-text reader counts the RTF that TextToRtf makes of it. The
// unit at which the reader would cut is kept, so that the reader still sees that the text goes on;
// the preview then shows what it shows of the whole text, from a text of bounded size.
class CShownTextCollector
{
public:
    // False once the text holds all the preview shows; the unit is then dropped.
    bool Append(char16_t unit);
    bool Full() const { return full_; }
    const std::u16string& Text() const { return text_; }
    std::u16string TakeText() { return std::move(text_); }

private:
    void LineEnds();
    void Character(char16_t unit);

    std::u16string text_;
    size_t lines_ = 0;
    size_t characters_ = 0;
    size_t runs_ = 0;
    size_t pieceLength_ = 0; // characters of the paragraph's last piece
    bool full_ = false;
};
