/*
 * A two-tab sheet that owns the hex page and the typed preview page as children. Its tab captions
 * come from the language texts.
 */
#include "ui/main/preview/PreviewPropertySheet.h"

#include <QIcon>

#include "ui/kits/QtText.h"
#include "ui/main/preview/PreviewCustomPage.h"
#include "ui/main/preview/PreviewHexPage.h"

CPreviewPropertySheet::CPreviewPropertySheet(QWidget* parent)
    : QTabWidget(parent), m_hexPage(new CPreviewHexPage(this)), m_customPage(new CPreviewCustomPage(this))
{
    setWindowTitle(QStringLiteral("Preview"));
    // The tab order fixes indexes 0 and 1, which UpdateTexts relies on.
    addTab(m_hexPage, QIcon::fromTheme(QStringLiteral("text-x-generic")), QString());
    addTab(m_customPage, QIcon::fromTheme(QStringLiteral("image-x-generic")), QString());
    setCurrentIndex(0);
    // The tabs are added with empty captions, which this call fills.
    UpdateTexts();
}

void CPreviewPropertySheet::UpdateTexts()
{
    setTabText(0, LanguageText("phpHexPreview"));
    setTabText(1, LanguageText("pcpPreview"));
    m_hexPage->UpdateTexts();
    m_customPage->UpdateTexts();
}
