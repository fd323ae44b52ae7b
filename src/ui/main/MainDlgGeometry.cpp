// The window's size and place in the settings, and closing.
#include "ui/main/MainDlg.h"

#include "foundation/RegistrySettings.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace {

const std::wstring kGeometryKey = L"Options\\GUI\\Main dialog";

} // namespace

void CMainDlg::StoreGeometry()
{
    if (!m_laidOut || (windowState() & Qt::WindowMinimized))
        return;
    const bool maximized = (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
    m_settings.SetDword(kGeometryKey, L"Maximized", maximized ? 1 : 0, true);
    // A maximised window keeps the rectangle it goes back to.
    const QRect rect = maximized ? normalGeometry() : geometry();
    if (!rect.isValid())
        return;
    m_settings.SetDword(kGeometryKey, L"Left", static_cast<uint32_t>(rect.left()), true);
    m_settings.SetDword(kGeometryKey, L"Top", static_cast<uint32_t>(rect.top()), true);
    m_settings.SetDword(kGeometryKey, L"Right", static_cast<uint32_t>(rect.left() + rect.width()), true);
    m_settings.SetDword(kGeometryKey, L"Bottom", static_cast<uint32_t>(rect.top() + rect.height()), true);
}

void CMainDlg::RestoreGeometry()
{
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
    const QSize smallest = minimumSize();
    if (stored.width() >= smallest.width() && stored.height() >= smallest.height()) {
        // A rectangle on no screen any more (a monitor was removed) keeps only its size.
        bool onScreen = false;
        for (const QScreen* screen : QGuiApplication::screens())
            onScreen = onScreen || screen->availableGeometry().intersects(stored);
        if (onScreen)
            setGeometry(stored);
        else
            resize(stored.size());
    }
    if (maximized != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void CMainDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    StoreGeometry();
}

void CMainDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    StoreGeometry();
}

void CMainDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        StoreGeometry();
    else if (event->type() == QEvent::LanguageChange)
        UpdateTexts();
}

void CMainDlg::closeEvent(QCloseEvent* event)
{
    // A tree check click being applied holds the window (it is disabled meanwhile).
    if (IsCheckPropagationRunning && IsCheckPropagationRunning()) {
        event->ignore();
        return;
    }
    if (!m_closeConfirmed && AnyResults()) {
        const MessageAnswer answer = Desktop().ShowMessage(
            this, LanguageText("mdWarning"),
            LanguageText("mdTheSearchResultsWillBeLostAreYouSureYouWantToCloseTheProgram"),
            MessageButtons::YesNo, MessageIcon::None);
        if (answer != MessageAnswer::Yes) {
            event->ignore();
            return;
        }
    }
    m_closeConfirmed = true;
    QDialog::closeEvent(event);
}

void CMainDlg::reject()
{
    // Esc and the close box end in the same question as every other way of closing.
    if (m_closeConfirmed)
        QDialog::reject();
    else
        close();
}
