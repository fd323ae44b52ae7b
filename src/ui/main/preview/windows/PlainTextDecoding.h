#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The plain-text preview's reading of a file: UTF-16LE from the start (the mark included) when the
// data begins FF FE, else Windows-1252 text; either ends at its first zero character. An odd last
// byte of UTF-16 data counts as a unit with a zero high byte. A line longer than kMaxShownLine
// characters is shown in pieces of that length: one line of 32 MiB would take the text view half a
// minute to lay out. At most kMaxShownLines lines are shown (each piece counts): the view spends
// about half a kilobyte on every line, and 4 MiB of line feeds took it fourteen seconds and 1.8 GiB.
// cut, when given, tells whether the text goes on past them.
constexpr qsizetype kMaxShownLine = 8192;
constexpr qsizetype kMaxShownLines = 100000;
QString DecodePlainText(const uint8_t* data, size_t size, bool* cut = nullptr);
