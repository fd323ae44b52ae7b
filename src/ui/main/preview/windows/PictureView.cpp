#include "ui/main/preview/windows/PictureView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include "ui/kits/QtText.h"
#include "ui/main/preview/windows/PictureFitting.h"
#include "ui/main/preview/windows/PictureOrientation.h"

namespace {

const QColor kFrameColour(0x55, 0x55, 0x55);
const QColor kFieldColour(0xEE, 0xEE, 0xEE);

// Large pictures decode at about the size they can be shown at: the larger of the control and the
// screen, so a later resize still has the pixels it needs.
QSize DecodeHint(const QWidget& widget)
{
    QSize hint = widget.size();
    if (const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen())
        hint = hint.expandedTo(screen->size());
    return hint;
}

} // namespace

CMyBitmap::CMyBitmap(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CMyBitmap::LoadFromMemory(const uint8_t* data, uint32_t size, const std::wstring& extension)
{
    m_display = QImage();
    const int result = LoadPictureFromMemory(data, size, extension, DecodeHint(*this), m_picture);
    if (result != 0)
        m_picture = LoadedPicture{};
    m_tooLarge = result == -3;
    UpdateDisplayBitmap();
    return result;
}

void CMyBitmap::UpdateDisplayBitmap()
{
    m_display = QImage();
    const QImage& image = m_picture.Image;
    if (!image.isNull()) {
        const int orientation = m_picture.Orientation;
        const PictureSize display =
            DisplaySize(image.width(), image.height(), orientation, width(), height());
        if (display.Width > 0 && display.Height > 0) {
            // Resampled in the stored orientation, then turned.
            const PictureSize stored = UprightSize(display.Width, display.Height, orientation);
            const QImage resampled =
                image.scaled(static_cast<int>(stored.Width), static_cast<int>(stored.Height),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_display = TurnPicture(resampled, orientation);
        }
    }
    update();
}

void CMyBitmap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(kFrameColour);
    painter.setBrush(kFieldColour);
    painter.drawRect(0, 0, width() - 1, height() - 1);
    if (m_display.isNull()) {
        if (m_tooLarge) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                             LanguageText("pwiPictureIsTooLargeToPreview"));
        }
        return;
    }
    const PictureSize display{m_display.width(), m_display.height()};
    const PictureSize origin = DisplayOrigin(display, width(), height());
    const int x = static_cast<int>(origin.Width);
    const int y = static_cast<int>(origin.Height);
    painter.setPen(Qt::black);
    painter.drawRect(x - 1, y - 1, m_display.width() + 1, m_display.height() + 1);
    painter.drawImage(x, y, m_display);
}

void CMyBitmap::resizeEvent(QResizeEvent*)
{
    UpdateDisplayBitmap();
}
