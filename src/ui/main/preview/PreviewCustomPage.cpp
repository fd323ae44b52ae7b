/*
 * Hosts at most one preview window, with the data it was created from, or a plain-text notice in
 * its place. SetPreview and ShowNoPreview both start with ClearPreview, which destroys the window,
 * drops the data and the notice, and advances m_windowNumber. A queued window result carries the
 * number that was current when it was issued, and it is dropped once that number has moved on.
 */
#include "ui/main/preview/PreviewCustomPage.h"

#include <QLabel>
#include <QVBoxLayout>

CPreviewCustomPage::CPreviewCustomPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

CPreviewCustomPage::~CPreviewCustomPage()
{
    // Runs ClearPreview so that the window's Destroy is called before the unique_ptr releases it.
    ClearPreview();
}

int CPreviewCustomPage::SetPreview(std::unique_ptr<CPreviewWindow> window, const PreviewData& data,
                                   const std::wstring& extension)
{
    ClearPreview();
    if (!window)
        return 0;
    m_window = std::move(window);
    // The window's source and Create both read m_data's members rather than the caller's, so they
    // refer to what the page holds while the window is current.
    m_data = data;
    const uint64_t number = ++m_windowNumber;
    // The window tells its result while a signal of its own controls may be on the stack: the page
    // takes it up once that has returned.
    m_window->SetSource(m_data.Bytes, [this, number](int result) {
        QMetaObject::invokeMethod(
            this, [this, number, result] { OnWindowReady(number, result); }, Qt::QueuedConnection);
    });
    const int result = m_window->Create(this, m_data.Data(), m_data.Size(), extension);
    // kPending must be tested before the nonzero check, because it is a nonzero result that keeps
    // the window.
    if (result == CPreviewWindow::kPending)
        m_pending = true;
    else if (result != 0)
        ClearPreview();
    return result;
}

void CPreviewCustomPage::OnWindowReady(uint64_t window, int result)
{
    // A result for a cleared or replaced window, or a second result after the first, is ignored.
    if (!m_pending || window != m_windowNumber)
        return;
    m_pending = false;
    if (result != 0)
        ClearPreview();
    emit PreviewReady(result);
}

void CPreviewCustomPage::ClearPreview()
{
    m_pending = false;
    ++m_windowNumber;
    if (m_window) {
        m_window->Destroy();
        m_window.reset();
    }
    m_data = PreviewData{};
    // Deleting through the QPointer's data is a no-op once the label is gone, because the pointer
    // is then null.
    delete m_notice.data();
}

void CPreviewCustomPage::ShowNoPreview(const QString& text)
{
    ClearPreview();
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("noPreviewNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notice->setContentsMargins(8, 8, 8, 8);
    m_notice->setText(text);
    layout()->addWidget(m_notice);
    m_notice->show();
}

QString CPreviewCustomPage::NoPreviewText() const
{
    return m_notice ? m_notice->text() : QString();
}

void CPreviewCustomPage::UpdateTexts()
{
    if (m_window)
        m_window->UpdateTexts();
}
