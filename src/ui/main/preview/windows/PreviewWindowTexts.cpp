#include "ui/main/preview/windows/PreviewWindowTexts.h"

#include <QFont>
#include <QScrollBar>
#include <QTextCursor>

#include <string>

#include "formats/office/DocumentText.h"
#include "ui/kits/QtText.h"
#include "ui/main/preview/rtf/RtfDocument.h"
#include "ui/main/preview/windows/PlainTextDecoding.h"
#include "ui/main/preview/windows/PreviewWindowGuard.h"

namespace {

void ShowSunken(QFrame* frame)
{
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

// The document is filled through a cursor of its own, which carries the view's cursor along to the
// end: the view then opened at the last lines and laid the text out from there. It opens at the first
// line instead, as a plain text does.
void ShowFromTheTop(QTextEdit& view)
{
    view.moveCursor(QTextCursor::Start);
    view.verticalScrollBar()->setValue(0);
    view.horizontalScrollBar()->setValue(0);
}

} // namespace

int CPreviewWindowTexts::Create(QWidget* page, const uint8_t* data, uint32_t size, std::wstring extension)
{
    if (!data || size == 0)
        return -1;
    m_page = page;
    if (extension == L"rtf")
        return RunGuardedCreate("CPreviewWindowTexts", [&] { return ShowRtf(data, size, -2); });
    // A Word document's text is read on a preview thread, as reading it grows with the file (seconds
    // for 30 MiB); its view is filled on the window thread with what the rich-text caps let through.
    if (extension == L"doc" || extension == L"docx")
        return ReadOffTheWindowThread<std::string>(
            "CPreviewWindowTexts", data, size,
            [](const uint8_t* bytes, uint32_t length, std::string& rtf) {
                CDocumentText document;
                if (document.Open(bytes, length) != 0)
                    return -2;
                document.GetRtf(rtf);
                return rtf.empty() ? -3 : 0;
            },
            [this](std::string& rtf) {
                return ShowRtf(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size(), -4);
            });
    return RunGuardedCreate("CPreviewWindowTexts", [&] { return ShowPlainText(data, size); });
}

int CPreviewWindowTexts::ShowRtf(const uint8_t* data, size_t size, int nothingShown)
{
    CReadonlyRichEditCtrl* rich = MakeRichEdit();
    LoadRtfIntoDocument(data, size, *rich->document());
    if (rich->document()->isEmpty()) {
        DropRichEdit();
        return nothingShown;
    }
    ShowSunken(m_richEdit);
    ShowOnPage(m_richEdit);
    ShowFromTheTop(*m_richEdit);
    m_created = true;
    return 0;
}

int CPreviewWindowTexts::ShowPlainText(const uint8_t* data, uint32_t size)
{
    m_edit = new CReadonlyEdit(m_page);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(16);
    m_edit->setFont(font);
    bool cut = false;
    QString text = DecodePlainText(data, size, &cut);
    if (cut) {
        if (!text.isEmpty() && !text.endsWith(QChar('\n')) && !text.endsWith(QChar('\r')))
            text += QChar('\n');
        text += LanguageText("pwtTheRestIsOnTheHexPreviewPage");
    }
    m_edit->setPlainText(text);
    ShowSunken(m_edit);
    ShowOnPage(m_edit);
    m_created = true;
    return 0;
}

CReadonlyRichEditCtrl* CPreviewWindowTexts::MakeRichEdit()
{
    m_richEdit = new CReadonlyRichEditCtrl(m_page);
    m_richEdit->setAcceptRichText(false);
    m_richEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    m_richEdit->hide();
    return m_richEdit;
}

void CPreviewWindowTexts::DropRichEdit()
{
    delete m_richEdit.data();
}

void CPreviewWindowTexts::Destroy()
{
    StopWaiting();
    delete m_edit.data();
    delete m_richEdit.data();
    m_created = false;
}
