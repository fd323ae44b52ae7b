#pragma once

// Font helpers for dialog controls, by widget instead of control id.
//
//   SetDlgItemFont(titleLabel, 1, 4, nullptr, true);   // bold, 4 px larger, fitted to its text
//   SetDlgItemFontStyle(noteLabel, 0, -1);              // normal weight, height kept

#include <QString>

class QWidget;

// bold: -1 keep, 0 normal, 1 bold. sizeStep: pixels added to the text height (-1 keeps it). face:
// the family replacing the old one (32 characters at most), or null. Nothing happens for a null
// control or when weight, height and face stay the same; else the font is set and, with fit, the
// control fitted to its text.
void SetDlgItemFont(QWidget* control, int bold, int sizeStep, const QString* face, bool fit);
// bold as above; pixelHeight: the text height in pixels, -1 keeps it.
void SetDlgItemFontStyle(QWidget* control, int bold, int pixelHeight);
// Width := the text's width + 5 (+ 18 for a check box or radio button, whose box needs room);
// height := the text's height; applied when the width differs from the present one.
void FitDlgItemToText(QWidget* control);
