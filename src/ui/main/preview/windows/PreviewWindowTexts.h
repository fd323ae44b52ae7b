#pragma once

#include <QPointer>

#include "ui/main/preview/windows/PreviewWindow.h"

#include "ui/kits/ReadonlyEdit.h"

// The text preview: rich text and Word documents formatted in a read-only rich-text view, anything
// else as plain text in a fixed-pitch font. At most one of the two views exists.
class CPreviewWindowTexts : public CPreviewWindow
{
public:
    ~CPreviewWindowTexts() override { Destroy(); }

    // 0 shown; -1 no data; "rtf": -2 nothing shown; "doc"/"docx": kPending, the document is read on
    // a preview thread and the ready handler gets 0 shown, -2 not opened, -3 no text, -4 nothing
    // shown; -2 on an exception.
    int Create(QWidget* page, const uint8_t* data, uint32_t size, std::wstring extension) override;
    void Destroy() override;

    CReadonlyEdit* Edit() const { return m_edit; }
    CReadonlyRichEditCtrl* RichEdit() const { return m_richEdit; }

private:
    // The views: nothingShown when the rich text shows nothing.
    int ShowRtf(const uint8_t* data, size_t size, int nothingShown);
    int ShowPlainText(const uint8_t* data, uint32_t size);
    CReadonlyRichEditCtrl* MakeRichEdit();
    void DropRichEdit();

    QPointer<CReadonlyEdit> m_edit;
    QPointer<CReadonlyRichEditCtrl> m_richEdit;
};
