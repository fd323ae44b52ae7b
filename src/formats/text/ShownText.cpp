#include "formats/text/ShownText.h"

bool CShownTextCollector::Append(char16_t unit)
{
    if (full_)
        return false;
    text_.push_back(unit);
    // TextToRtf writes 7, 11 and 13 as one \par, 12 as two, and every other unit as one character.
    switch (unit) {
    case 7:
    case 11:
    case 13:
        LineEnds();
        break;
    case 12:
        LineEnds();
        if (!full_)
            LineEnds();
        break;
    default:
        Character(unit);
        break;
    }
    return !full_;
}

void CShownTextCollector::LineEnds()
{
    if (lines_ == kMaxShownRtfLines) {
        full_ = true;
        return;
    }
    ++lines_;
    pieceLength_ = 0;
}

void CShownTextCollector::Character(char16_t unit)
{
    const bool lowSurrogate = unit >= 0xDC00 && unit <= 0xDFFF;
    if (pieceLength_ >= kMaxRtfParagraphPiece && !lowSurrogate) {
        LineEnds();
        if (full_)
            return;
    }
    if (lines_ == kMaxShownRtfLines || characters_ == kMaxShownRtfCharacters) {
        full_ = true;
        return;
    }
    // All of the text has one format: each paragraph, or piece of one, is one run.
    if (pieceLength_ == 0) {
        if (runs_ == kMaxShownRtfRuns) {
            full_ = true;
            return;
        }
        ++runs_;
    }
    ++characters_;
    ++pieceLength_;
}
