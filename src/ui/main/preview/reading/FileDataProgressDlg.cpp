/*
 * Builds the read-progress dialog: a name label, a bar that takes whole percents, and a Stop
 * button, stacked in one column. Clicking Stop, pressing Esc and closing the window all end in
 * reject, which emits stopRequested before the dialog closes.
 */
#include "ui/main/preview/reading/FileDataProgressDlg.h"

#include "ui/kits/CustomProgressCtrl.h"
#include "ui/kits/QtText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Pixel width the file name is elided to; the dialog's minimum width is derived from it.
constexpr int kNameWidth = 360;

} // namespace

CFileDataProgressDlg::CFileDataProgressDlg(const QString& fileName, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(LanguageText("mdLoadingFileData"));
    setWindowModality(Qt::WindowModal);
    // Removes the context-help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // A name read from a disk: plain text, cut in the middle when it is long.
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setText(m_name->fontMetrics().elidedText(fileName, Qt::ElideMiddle, kNameWidth));
    m_bar = new CCustomProgressCtrl(this);
    // SetPercent passes whole percents straight to the bar.
    m_bar->setRange(0, 100);
    m_bar->SetPos(0);
    m_stop = new QPushButton(LanguageText("fdStop"), this);
    // Enter presses Stop.
    m_stop->setDefault(true);
    connect(m_stop, &QPushButton::clicked, this, &CFileDataProgressDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_name);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    // Wide enough for the elided name plus the layout's left and right margins.
    setMinimumWidth(kNameWidth + layout->contentsMargins().left() + layout->contentsMargins().right());
}

void CFileDataProgressDlg::SetPercent(int percent)
{
    m_bar->SetPos(percent);
}

void CFileDataProgressDlg::reject()
{
    // Sent first; the dialog then closes with a rejected result.
    emit stopRequested();
    QDialog::reject();
}
