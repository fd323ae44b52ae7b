#pragma once

#include <QPointer>

#include "ui/main/preview/windows/PictureView.h"
#include "ui/main/preview/windows/PreviewWindow.h"

// The picture preview: one picture control filling the page.
class CPreviewWindowImages : public CPreviewWindow
{
public:
    ~CPreviewWindowImages() override { Destroy(); }

    // kPending: the picture decodes on a preview thread, and its result comes through the ready
    // handler: 0 shown (a picture too large to decode within the preview's memory is shown as a
    // line saying so), -2 not decoded or an exception. -2 at once when the extension is not a
    // picture's or there is no data.
    int Create(QWidget* page, const uint8_t* data, uint32_t size, std::wstring extension) override;
    void Destroy() override;

    CMyBitmap* Bitmap() const { return m_bitmap; }

private:
    QPointer<CMyBitmap> m_bitmap;
};
