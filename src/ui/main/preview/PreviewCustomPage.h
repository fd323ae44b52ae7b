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
    // is removed again. Returns the window's Create result, 0 for no window.
    int SetPreview(std::unique_ptr<CPreviewWindow> window, const PreviewData& data,
                   const std::wstring& extension);
    void ClearPreview();
    // Empties the page and says on it that no preview can be shown, and why (the next SetPreview or
    // ClearPreview takes the words away).
    void ShowNoPreview(const QString& text);
    // The words shown by ShowNoPreview, empty while there are none.
    QString NoPreviewText() const;
    // The window's own texts; the sheet sets the tab's.
    void UpdateTexts();

    CPreviewWindow* Window() const { return m_window.get(); }

private:
    std::unique_ptr<CPreviewWindow> m_window;
    PreviewData m_data;
    QPointer<QLabel> m_notice;
};
