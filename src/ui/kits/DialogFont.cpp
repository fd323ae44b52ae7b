/*
 * Changes a control's font weight, pixel height or family only when something differs, and sizes a
 * control to its text. Heights are compared in pixels through PixelHeight, so a point-sized font
 * and its pixel equivalent count as equal. SetDlgItemFont can go on to FitDlgItemToText once the
 * font is set.
 */
#include "ui/kits/DialogFont.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

constexpr int kLongestFace = 32;
constexpr int kTextMargin = 5;
constexpr int kBoxRoom = 18;

QString TextOf(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    // Other widgets are measured by their window title.
    return control->windowTitle();
}

// The font's height in pixels, whether it was given in pixels or points.
int PixelHeight(const QFont& font, const QWidget* control)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // Points are 1/72 inch: a 9-point font at 96 dpi gives qRound(9*96/72) = 12 pixels.
    return qRound(font.pointSizeF() * control->logicalDpiY() / 72.0);
}

void ApplyWeightAndHeight(QFont& font, int bold, int pixelHeight)
{
    // A negative bold keeps the weight; any nonzero value means bold.
    if (bold >= 0)
        font.setWeight(bold != 0 ? QFont::Bold : QFont::Normal);
    // A height of zero or less keeps the present size.
    if (pixelHeight > 0)
        font.setPixelSize(pixelHeight);
}

} // namespace

void SetDlgItemFont(QWidget* control, int bold, int sizeStep, const QString* face, bool fit)
{
    if (control == nullptr)
        return;
    const QFont current = control->font();
    QFont changed = current;
    const int height = PixelHeight(current, control);
    // Only -1 keeps the size; any other step, even another negative one, is added to the present
    // height, so 12 px with step 4 becomes 16.
    ApplyWeightAndHeight(changed, bold, sizeStep != -1 ? height + sizeStep : -1);
    if (face != nullptr)
        changed.setFamily(face->left(kLongestFace));
    // An unchanged font leads to no setFont, no fitting and no repaint.
    if (changed.weight() == current.weight() && PixelHeight(changed, control) == height &&
        changed.family() == current.family())
        return;
    control->setFont(changed);
    if (fit)
        FitDlgItemToText(control);
    control->update();
}

void SetDlgItemFontStyle(QWidget* control, int bold, int pixelHeight)
{
    if (control == nullptr)
        return;
    const QFont current = control->font();
    QFont changed = current;
    ApplyWeightAndHeight(changed, bold, pixelHeight);
    if (changed.weight() == current.weight() &&
        PixelHeight(changed, control) == PixelHeight(current, control))
        return;
    control->setFont(changed);
}

void FitDlgItemToText(QWidget* control)
{
    if (control == nullptr)
        return;
    const QFontMetrics metrics(control->font());
    int width = metrics.horizontalAdvance(TextOf(control)) + kTextMargin;
    if (qobject_cast<QCheckBox*>(control) != nullptr || qobject_cast<QRadioButton*>(control) != nullptr)
        width += kBoxRoom;
    // A control already at the measured width keeps its height too, even when that differs from
    // the font's.
    if (width != control->width())
        control->resize(width, metrics.height());
}
