#include "ui/wizards/frame/WizardPage.h"

#include "ui/wizards/frame/DialogUnits.h"

#include <QPalette>

namespace {
// The light grey every wizard page is painted with; labels and buttons stay transparent over it.
const QColor kPageBackground(0xDD, 0xDD, 0xDD);
} // namespace

CWizardPage::CWizardPage(int pageId, QWidget* parent) : QWidget(parent), m_pageId(pageId)
{
    QPalette pagePalette = palette();
    pagePalette.setColor(QPalette::Window, kPageBackground);
    setPalette(pagePalette);
    setAutoFillBackground(true);
    setFixedSize(DialogUnits(fontMetrics()).Size(352, 182));
    setEnabled(false);
    hide();
}
