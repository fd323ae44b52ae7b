/*
 * Implements the picture control. LoadFromMemory clears what is shown, starts a decode job on the
 * preview threads and returns at once. The job decodes through the current load function and
 * delivers its result to the window thread, where OnDecoded keeps it only for the newest load.
 * UpdateDisplayBitmap scales the kept picture to the control and turns it upright, and paintEvent
 * draws the frame, the picture or the loading and too-large texts. A per-load ticket and a
 * QPointer to the control keep stale results, and results for a destroyed control, from being
 * applied.
 */
#include "ui/main/preview/windows/PictureView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <mutex>

#include "foundation/TextUtilities.h"
#include "ui/kits/QtText.h"
#include "ui/main/preview/windows/PictureFitting.h"
#include "ui/main/preview/windows/PictureOrientation.h"
#include "ui/main/preview/windows/PreviewJobs.h"
#include "ui/main/preview/windows/PreviewWindowGuard.h"

namespace {

std::mutex g_loadLock;
// Replacement decode function; empty means LoadPictureFromMemory. It is read and written only
// under g_loadLock.
PictureLoadFunction g_load;

PictureLoadFunction CurrentLoadFunction()
{
    std::lock_guard<std::mutex> guard(g_loadLock);
    return g_load ? g_load : PictureLoadFunction(LoadPictureFromMemory);
}

const QColor kFrameColour(0x55, 0x55, 0x55);
const QColor kFieldColour(0xEE, 0xEE, 0xEE);

// Large pictures decode at about the size they can be shown at: the larger of the control and the
// screen, so a later resize still has the pixels it needs.
QSize DecodeHint(const QWidget& widget)
{
    QSize hint = widget.size();
    // Falls back to the primary screen when the control is not yet on one.
    if (const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen())
        hint = hint.expandedTo(screen->size());
    return hint;
}

} // namespace

PictureLoadFunction SetPictureLoadFunction(PictureLoadFunction load)
{
    std::lock_guard<std::mutex> guard(g_loadLock);
    std::swap(g_load, load);
    return load;
}

CMyBitmap::CMyBitmap(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CMyBitmap::LoadFromMemory(const uint8_t* data, uint32_t size, const std::wstring& extension, Bytes owner)
{
    // A new ticket makes any decode still running for an earlier load be dropped when its result
    // arrives.
    ++m_ticket;
    m_picture = LoadedPicture{};
    m_tooLarge = false;
    m_loading = false;
    UpdateDisplayBitmap();
    if (!PictureKindForExtension(ToLower(extension.c_str())))
        return -1;
    if (!data || size == 0)
        return -2;
    m_loading = true;
    update();
    CPreviewJobs::Instance().Start(
        [load = CurrentLoadFunction(), bytes = JobBytes::Keep(data, size, std::move(owner)), extension,
         hint = DecodeHint(*this), self = QPointer<CMyBitmap>(this), ticket = m_ticket] {
            LoadedPicture picture;
            const int result = RunGuardedCreate("CPreviewWindowImages", [&] {
                return load(bytes.Data, bytes.Size, extension, hint, picture);
            });
            // Any failure hands back an empty picture, so a partial image never reaches the
            // control.
            if (result != 0)
                picture = LoadedPicture{};
            // Whether the result is still wanted is decided on the window thread, where the control
            // lives and dies.
            CPreviewJobs::Instance().Deliver([self, ticket, result, picture = std::move(picture)]() mutable {
                if (self)
                    self->OnDecoded(ticket, result, std::move(picture));
            });
        });
    return kLoading;
}

void CMyBitmap::OnDecoded(uint64_t ticket, int result, LoadedPicture picture)
{
    if (ticket != m_ticket || !m_loading)
        return;
    m_loading = false;
    m_picture = std::move(picture);
    m_tooLarge = result == -3;
    UpdateDisplayBitmap();
    emit Loaded(result);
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
    // The pen and brush cover the whole control, as WA_OpaquePaintEvent set in the constructor
    // requires.
    painter.drawRect(0, 0, width() - 1, height() - 1);
    if (m_display.isNull()) {
        if (m_tooLarge || m_loading) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                             m_loading ? LanguageText("mdLoadingFileData") + QStringLiteral("...")
                                       : LanguageText("pwiPictureIsTooLargeToPreview"));
        }
        return;
    }
    const PictureSize display{m_display.width(), m_display.height()};
    const PictureSize origin = DisplayOrigin(display, width(), height());
    const int x = static_cast<int>(origin.Width);
    const int y = static_cast<int>(origin.Height);
    painter.setPen(Qt::black);
    // A one-pixel black border just outside the picture.
    painter.drawRect(x - 1, y - 1, m_display.width() + 1, m_display.height() + 1);
    painter.drawImage(x, y, m_display);
}

void CMyBitmap::resizeEvent(QResizeEvent*)
{
    UpdateDisplayBitmap();
}
