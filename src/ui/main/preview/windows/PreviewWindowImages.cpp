#include "ui/main/preview/windows/PreviewWindowImages.h"

#include "ui/main/preview/windows/PreviewWindowGuard.h"

int CPreviewWindowImages::Create(QWidget* page, const uint8_t* data, uint32_t size, std::wstring extension)
{
    m_page = page;
    if (!m_bitmap) {
        m_bitmap = new CMyBitmap(page);
        m_bitmap->resize(page->size());
        ShowOnPage(m_bitmap);
        m_created = true;
    }
    return RunGuardedCreate("CPreviewWindowImages", [&] {
        // A picture too large to decode is shown as the page saying so.
        const int result = m_bitmap->LoadFromMemory(data, size, extension);
        return result == 0 || result == -3 ? 0 : -2;
    });
}

void CPreviewWindowImages::Destroy()
{
    if (!m_created)
        return;
    delete m_bitmap.data();
    m_created = false;
}
