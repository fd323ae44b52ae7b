#pragma once

#include <cstdint>
#include <string>

class QWidget;

// A typed preview shown on the preview page: it builds its controls on the page from the file's
// bytes during Create and keeps what it needs in its own form, so the bytes may go afterwards.
// Destroy (and the destructor) removes every control it made.
class CPreviewWindow
{
public:
    CPreviewWindow() = default;
    virtual ~CPreviewWindow() = default;
    CPreviewWindow(const CPreviewWindow&) = delete;
    CPreviewWindow& operator=(const CPreviewWindow&) = delete;

    // 0 shown; negative not shown (the page then removes the window).
    virtual int Create(QWidget* page, const uint8_t* data, uint32_t size, std::wstring extension) = 0;
    // The interface language changed.
    virtual void UpdateTexts() {}
    virtual void Destroy() = 0;

    bool IsCreated() const { return m_created; }

protected:
    // Puts a control made with the page as parent into the page's layout and shows it.
    void ShowOnPage(QWidget* control);

    QWidget* m_page = nullptr;
    bool m_created = false;
};
