#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/text/ShownText.h"

// What the text preview shows of a rich-text file: paragraphs of runs of one character format each.
// Free of widgets; a QTextDocument is filled from it.
struct RtfRun
{
    std::u16string Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int HalfPoints = 24;
    int32_t Colour = -1; // 0xRRGGBB, -1 the default colour
};

enum class RtfAlignment { Left, Centre, Right };

struct RtfParagraph
{
    RtfAlignment Alignment = RtfAlignment::Left;
    std::vector<RtfRun> Runs;
};

struct RtfContent
{
    std::vector<RtfParagraph> Paragraphs;
    bool Cut = false; // the text goes on past the last line shown
};

// Reads the text and its basic formatting: groups, control words and symbols, \'hh in Windows-1252,
// \uN with its \ucN fallback skip, \par \line \tab \page, \pard \plain \b \i \ul \ulnone \fsN \cfN with
// the colour table, \ql \qc \qr. Font and style tables, information, pictures, objects, field
// instructions and \* destinations are skipped, as are the bytes of \binN. Data that does not begin
// "{\rtf" gives no paragraphs. Bounded: group depth, number lengths, \binN against the data end, and
// the lines, characters and runs shown (the content then says it is cut).
RtfContent ReadRtf(const uint8_t* data, size_t size);
