#pragma once

#include <QTabWidget>

class CPreviewCustomPage;
class CPreviewHexPage;

// The preview sheet, "Preview": the hex page first (tab 0, active when the sheet opens), then the
// typed preview page.
class CPreviewPropertySheet : public QTabWidget
{
    Q_OBJECT

public:
    explicit CPreviewPropertySheet(QWidget* parent = nullptr);

    CPreviewHexPage* HexPage() const { return m_hexPage; }
    CPreviewCustomPage* CustomPage() const { return m_customPage; }
    // Tab texts from the language, then the pages' own texts.
    void UpdateTexts();

private:
    CPreviewHexPage* m_hexPage;
    CPreviewCustomPage* m_customPage;
};
