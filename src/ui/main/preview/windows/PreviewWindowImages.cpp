/*
 * Shows a picture in one CMyBitmap sized to the page, and turns its load results into window
 * results.
 */
#include "ui/main/preview/windows/PreviewWindowImages.h"

#include "ui/main/preview/windows/PreviewWindowGuard.h"

namespace {

// A picture too large to decode is shown as the page saying so.
int ShownResult(int loaded)
{
    // -3, a picture too large to decode, still counts as shown; any other non-zero result becomes
    // -2.
    return loaded == 0 || loaded == -3 ? 0 : -2;
}

} // namespace

int CPreviewWindowImages::Create(QWidget* page, const uint8_t* data, uint32_t size, std::wstring extension)
{
    m_page = page;
    // The bitmap is made and connected only once; a later Create loads the new bytes into the same
    // control.
    if (!m_bitmap) {
        m_bitmap = new CMyBitmap(page);
        m_bitmap->resize(page->size());
        ShowOnPage(m_bitmap);
        m_created = true;
        // Results that arrive later through Loaded reach the ready handler, mapped the same way.
        QObject::connect(m_bitmap, &CMyBitmap::Loaded, m_bitmap,
                         [this](int loaded) { Ready(ShownResult(loaded)); });
    }
    return RunGuardedCreate("CPreviewWindowImages", [&] {
        const int result = m_bitmap->LoadFromMemory(data, size, extension, m_bytes);
        return result == CMyBitmap::kLoading ? kPending : ShownResult(result);
    });
}

void CPreviewWindowImages::Destroy()
{
    if (!m_created)
        return;
    delete m_bitmap.data();
    m_created = false;
}
