// Closing the window: the question before results are lost, and the tear-down.
#include "ui/main/MainDlg.h"

#include "engine/ResultSet.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/kits/WaitCursor.h"
#include "ui/main/MainStatusBar.h"
#include "ui/main/MainToolBar.h"
#include "ui/main/PreviewController.h"

#include <QCloseEvent>

void CMainDlg::closeEvent(QCloseEvent* event)
{
    // A tree check click being applied holds the window (it is disabled meanwhile).
    if (IsCheckPropagationRunning && IsCheckPropagationRunning()) {
        event->ignore();
        return;
    }
    if (!m_closeConfirmed && AnyResults()) {
        const MessageAnswer answer = Desktop().ShowMessage(
            this, LanguageText("mdWarning"),
            LanguageText("mdTheSearchResultsWillBeLostAreYouSureYouWantToCloseTheProgram"),
            MessageButtons::YesNo, MessageIcon::None);
        if (answer != MessageAnswer::Yes) {
            event->ignore();
            return;
        }
    }
    m_closeConfirmed = true;
    QDialog::closeEvent(event);
}

void CMainDlg::reject()
{
    // Esc and the close box end in the same question as every other way of closing.
    if (m_closeConfirmed)
        QDialog::reject();
    else
        close();
}

void CMainDlg::done(int result)
{
    TearDown();
    QDialog::done(result);
}

void CMainDlg::TearDown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    m_preview->Close();
    m_statusBar->StopTimers();
    m_toolBar->StopPulse();
    // Workers first (they may still read results), then the views let go, then the results go.
    emit stoppingWorkers();
    emit releasingResults();
    for (const std::shared_ptr<ResultSet>& run : m_runs.All())
        m_runs.Remove(run);
    SetWaitCursor(false);
}

bool CMainDlg::AnyResults() const
{
    for (const std::shared_ptr<ResultSet>& run : m_runs.All()) {
        if (run && run->Count() > 0)
            return true;
    }
    return false;
}
