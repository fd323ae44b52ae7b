#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "ui/main/preview/reading/PreviewData.h"
#include "ui/main/preview/windows/PreviewWindow.h"

// The "Preview" page of the preview sheet: hosts at most one preview window, which it owns, and the
// snapshot of the data that window was made from.
class QLabel;

class CPreviewCustomPage : public QWidget
{
    Q_OBJECT

public:
    explicit CPreviewCustomPage(QWidget* parent = nullptr);
    ~CPreviewCustomPage() override;

    // Empties the page, then (with a window) creates the window from the data; a window that fails
    // is removed again. Returns the window's Create result, 0 for no window. A window that goes on
    // working off the window thread gives CPreviewWindow::kPending and later PreviewReady with its
    // result (a window that fails is then removed before).
    int SetPreview(std::unique_ptr<CPreviewWindow> window, const PreviewData& data,
                   const std::wstring& extension);
    // Also drops a pending window's result: PreviewReady does not come for it.
    void ClearPreview();
    bool IsPending() const { return m_pending; }
    // Empties the page and says on it that no preview can be shown, and why (the next SetPreview or
    // ClearPreview takes the words away).
    void ShowNoPreview(const QString& text);
    // The words shown by ShowNoPreview, empty while there are none.
    QString NoPreviewText() const;
    // The window's own texts; the sheet sets the tab's.
    void UpdateTexts();

    CPreviewWindow* Window() const { return m_window.get(); }

signals:
    void PreviewReady(int result);

private:
    void OnWindowReady(uint64_t window, int result);

    std::unique_ptr<CPreviewWindow> m_window;
    PreviewData m_data;
    QPointer<QLabel> m_notice;
    bool m_pending = false;
    uint64_t m_windowNumber = 0; // counts the windows set, so a late result finds whether it is current
};
