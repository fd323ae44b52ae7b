/*
 * Paints a QProgressBar as a rounded bevelled frame, a green gradient fill and a bold centred
 * percentage. The range stays 0..100, and SetPos repaints at once. paintEvent gets the bar area
 * and the filled width from the static BarArea and FilledWidth, so the layout arithmetic can be
 * checked without painting.
 */
#include "ui/kits/CustomProgressCtrl.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

const QColor kLightGreen(0xAB, 0xED, 0xAC);
const QColor kGreen(0x28, 0xD2, 0x2B);
const QColor kFrameEdge(0x68, 0x68, 0x68);
const QColor kBevelTopLeft(0xBE, 0xBE, 0xBE);
const QColor kBevelLight(0xEF, 0xEF, 0xEF);
const QColor kBevelInner(0xDD, 0xDD, 0xDD);
// The text's pixel size; the constructor keeps the widget at least 8 pixels taller than this.
constexpr int kTextPixels = 16;

void PaintFrame(QPainter& painter, const QRect& frame)
{
    // Straight edges stop 3 pixels short of each corner, which rounds the frame.
    painter.setPen(kFrameEdge);
    painter.drawLine(frame.left() + 3, frame.top(), frame.right() - 3, frame.top());
    painter.drawLine(frame.left() + 3, frame.bottom(), frame.right() - 3, frame.bottom());
    painter.drawLine(frame.left(), frame.top() + 3, frame.left(), frame.bottom() - 3);
    painter.drawLine(frame.right(), frame.top() + 3, frame.right(), frame.bottom() - 3);
    // The antialiased rounded outline fills the corners the straight lines leave open; the
    // half-pixel inset centres its stroke on pixels.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    painter.setPen(kBevelTopLeft);
    painter.drawLine(inner.left() + 1, inner.top(), inner.right() - 1, inner.top());
    painter.drawLine(inner.left(), inner.top() + 1, inner.left(), inner.bottom() - 1);
    painter.setPen(kBevelLight);
    painter.drawLine(inner.left() + 1, inner.top() + 1, inner.right() - 1, inner.top() + 1);
    painter.drawLine(inner.left() + 1, inner.top() + 1, inner.left() + 1, inner.bottom() - 1);
    painter.drawLine(inner.right(), inner.top() + 1, inner.right(), inner.bottom() - 1);
    painter.drawLine(inner.left() + 1, inner.bottom(), inner.right() - 1, inner.bottom());
    painter.setPen(kBevelInner);
    painter.drawLine(inner.left() + 2, inner.bottom() - 1, inner.right() - 1, inner.bottom() - 1);
    painter.drawLine(inner.right() - 1, inner.top() + 2, inner.right() - 1, inner.bottom() - 1);
}

void PaintBar(QPainter& painter, const QRect& filled)
{
    // Light at the top and bottom, full green in the middle band.
    const int height = filled.height();
    QLinearGradient gradient(filled.topLeft(), filled.bottomLeft());
    gradient.setColorAt(0.0, kLightGreen);
    gradient.setColorAt(0.5, kGreen);
    gradient.setColorAt(0.65, kGreen);
    gradient.setColorAt(1.0, kLightGreen);
    // A widget shorter than its frame leaves no height to fill.
    if (height > 0)
        painter.fillRect(filled, gradient);
}

} // namespace

CCustomProgressCtrl::CCustomProgressCtrl(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setMinimumHeight(kTextPixels + 8);
}

int CCustomProgressCtrl::SetPos(int position)
{
    const int previous = value();
    setValue(position);
    // repaint() paints synchronously instead of queuing, so the bar moves even while the caller
    // keeps the event loop busy.
    repaint();
    return previous;
}

QString CCustomProgressCtrl::text() const
{
    // The raw value plus "%", so 42 gives "42%"; it reads as a percentage only because the range
    // stays 0..100.
    return QStringLiteral("%1%").arg(value());
}

QRect CCustomProgressCtrl::BarArea(const QRect& client)
{
    const QRect frame = client.adjusted(0, 0, -1, -1);
    // For a 200x24 client the frame ends at (198,22) and the area is (3,3)-(196,20), which is 194
    // by 18 pixels.
    return QRect(QPoint(frame.left() + 3, frame.top() + 3), QPoint(frame.right() - 2, frame.bottom() - 2));
}

int CCustomProgressCtrl::FilledWidth(const QRect& area, int position)
{
    const int clamped = std::clamp(position, 0, 100);
    // With that 194-pixel area, 50 gives 193*50/100 = 96 and 100 gives 193.
    return (area.width() - 1) * clamped / 100;
}

void CCustomProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    painter.fillRect(client, palette().color(QPalette::Window));
    PaintFrame(painter, client.adjusted(0, 0, -1, -1));
    const QRect area = BarArea(client);
    const int filledWidth = FilledWidth(area, value());
    // White goes under the whole area, so the part past the filled width reads as not yet done.
    painter.fillRect(area, Qt::white);
    PaintBar(painter, QRect(area.left(), area.top(), filledWidth, area.height()));

    // Arial where it is installed, else a sans-serif found through the style hint; the text is
    // centred on the whole client.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(kTextPixels);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(client, Qt::AlignCenter, text());
}
