/*
 * Puts a control into the page's layout, when the page has one, then shows it.
 */
#include "ui/main/preview/windows/PreviewWindow.h"

#include <QLayout>
#include <QWidget>

void CPreviewWindow::ShowOnPage(QWidget* control)
{
    if (m_page && m_page->layout())
        m_page->layout()->addWidget(control);
    control->show();
}
