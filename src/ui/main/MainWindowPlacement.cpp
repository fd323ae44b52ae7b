/*
 * Keeps the main window's rectangle and maximised flag under one settings key. As an event filter
 * on the window, it stores them on every resize, move or state change. Store does nothing until
 * LayOut sets its flag, which LayOut does only after Restore, so the window's own restoring is not
 * written back as it happens. LayOut records the first geometry, derives the minimum size from it,
 * grows the window and then applies the stored geometry.
 */
#include "ui/main/MainWindowPlacement.h"

#include "foundation/RegistrySettings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// All five values (Left, Top, Right, Bottom, Maximized) live under this key.
const std::wstring kGeometryKey = L"Options\\GUI\\Main dialog";
constexpr int kOpeningGrowth = 100;

} // namespace

CMainWindowPlacement::CMainWindowPlacement(QWidget& window, CRegistrySettings& settings)
    : QObject(&window), m_window(window), m_settings(settings)
{
    setObjectName(QStringLiteral("placement"));
    window.installEventFilter(this);
}

QSize CMainWindowPlacement::MinimumSizeFor(const QSize& first)
{
    // Half the first width and 70 % of the first height: a first size of 800×600 gives at least
    // 400×420.
    return {static_cast<int>(first.width() * 0.5), static_cast<int>(first.height() * 0.7)};
}

void CMainWindowPlacement::LayOut()
{
    m_firstWindowRect = m_window.geometry();
    m_window.setMinimumSize(MinimumSizeFor(m_firstWindowRect.size()));
    // The growth holds only when Restore finds no usable rectangle; a stored one replaces it.
    m_window.resize(m_window.width() + kOpeningGrowth, m_window.height() + kOpeningGrowth);
    Restore();
    m_laidOut = true;
}

bool CMainWindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    // The window has its new geometry or state when it hears of it.
    if (watched == &m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                                 event->type() == QEvent::WindowStateChange))
        Store();
    return QObject::eventFilter(watched, event);
}

void CMainWindowPlacement::Store()
{
    // A minimised window writes nothing, so the last normal placement stays stored.
    if (!m_laidOut || (m_window.windowState() & Qt::WindowMinimized))
        return;
    const bool maximized = (m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
    m_settings.SetDword(kGeometryKey, L"Maximized", maximized ? 1 : 0, true);
    // A maximised window keeps the rectangle it goes back to.
    const QRect rect = maximized ? m_window.normalGeometry() : m_window.geometry();
    // An empty rectangle writes no coordinates, but the maximised flag above is already written.
    if (!rect.isValid())
        return;
    // A negative left, such as -1200, wraps to 4294966096 as a 32-bit value; Restore casts it
    // back.
    m_settings.SetDword(kGeometryKey, L"Left", static_cast<uint32_t>(rect.left()), true);
    m_settings.SetDword(kGeometryKey, L"Top", static_cast<uint32_t>(rect.top()), true);
    // Right and Bottom lie one past the rectangle: left 100 with width 800 stores 900, and Restore
    // subtracts to get 800 again.
    m_settings.SetDword(kGeometryKey, L"Right", static_cast<uint32_t>(rect.left() + rect.width()), true);
    m_settings.SetDword(kGeometryKey, L"Bottom", static_cast<uint32_t>(rect.top() + rect.height()), true);
}

void CMainWindowPlacement::Restore()
{
    // Each value starts at zero. If all stay zero, the rectangle is empty and fails the size
    // check, and the window keeps its grown size.
    uint32_t left = 0, top = 0, right = 0, bottom = 0, maximized = 0;
    m_settings.GetDword(kGeometryKey, L"Left", left);
    m_settings.GetDword(kGeometryKey, L"Top", top);
    m_settings.GetDword(kGeometryKey, L"Right", right);
    m_settings.GetDword(kGeometryKey, L"Bottom", bottom);
    m_settings.GetDword(kGeometryKey, L"Maximized", maximized);
    // Stored as 32-bit values: positions left or above the first screen come back negative.
    const QRect stored(QPoint(static_cast<int32_t>(left), static_cast<int32_t>(top)),
                       QSize(static_cast<int32_t>(right) - static_cast<int32_t>(left),
                             static_cast<int32_t>(bottom) - static_cast<int32_t>(top)));
    const QSize smallest = m_window.minimumSize();
    // A stored rectangle smaller than the minimum is ignored entirely.
    if (stored.width() >= smallest.width() && stored.height() >= smallest.height()) {
        // A rectangle on no screen any more (a monitor was removed) keeps only its size.
        bool onScreen = false;
        for (const QScreen* screen : QGuiApplication::screens())
            onScreen = onScreen || screen->availableGeometry().intersects(stored);
        if (onScreen)
            m_window.setGeometry(stored);
        else
            m_window.resize(stored.size());
    }
    // Maximising comes after the geometry, so the stored rectangle becomes the one the window
    // returns to.
    if (maximized != 0)
        m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
}
