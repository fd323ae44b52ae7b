/*
 * Ties the result list's selection to the file-data reader and its preview sheet. Install builds a
 * sheet and a reader and wires the signals. A selection change picks the first selected row, looks
 * up its disk source and starts a read. LoadingChanged disables the window and drives the status
 * bar's loading dots. SlowLoading opens a progress dialog, re-enabling the window for it, and
 * PreviewShown returns focus to the list. Close keeps a progress dialog from opening later; Stop
 * cuts the results off and waits up to three seconds for the read.
 */
#include "ui/main/PreviewController.h"

#include "engine/SearchEngine.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/WaitCursor.h"
#include "ui/main/MainStatusBar.h"
#include "ui/main/models/ResultListModel.h"
#include "ui/main/preview/FileDataPreview.h"
#include "ui/main/preview/PreviewPropertySheet.h"
#include "ui/main/preview/reading/FileDataProgressDlg.h"
#include "ui/main/results/MainResults.h"
#include "ui/main/results/ResultListView.h"

#include <QItemSelectionModel>

namespace {

// How long stopping waits for a read that does not end at its cancel.
constexpr std::chrono::milliseconds kReaderStopWait{3000};

} // namespace

CPreviewController::CPreviewController(QWidget& window, CMainStatusBar& statusBar,
                                       std::function<void(QWidget*)> placeSheet)
    : QObject(&window), m_window(window), m_statusBar(statusBar), m_placeSheet(std::move(placeSheet))
{
    setObjectName(QStringLiteral("previewController"));
}

void CPreviewController::Install(CMainResults& results, CFileDataReader::ReadFunction read)
{
    // The window installs its own at construction; another set of results takes its place.
    if (m_reader) {
        // The old results lose their link to this controller, and the old reader is stopped and
        // deleted before the new one is built.
        disconnect(m_results, &CMainResults::listSelectionChanged, this,
                   &CPreviewController::OnListSelectionChanged);
        m_reader->Stop(kReaderStopWait);
        delete m_reader;
        m_reader = nullptr;
    }
    m_results = &results;
    m_sheet = new CPreviewPropertySheet(&m_window);
    m_sheet->setObjectName(QStringLiteral("previewSheet"));
    // The window places the new sheet before the reader is built over it.
    m_placeSheet(m_sheet);
    m_reader = new CFileDataPreview(
        *m_sheet, [this](const QString& address) { Desktop().OpenUrl(&m_window, address); }, this,
        std::move(read));
    connect(&results, &CMainResults::listSelectionChanged, this, &CPreviewController::OnListSelectionChanged);
    connect(m_reader, &CFileDataPreview::LoadingChanged, this, [this](bool loading) {
        // When loading ends, the progress dialog closes before the window is enabled again.
        if (!loading)
            CloseLoadingDialog();
        // No input while the file is read; painting goes on.
        m_window.setEnabled(!loading);
        m_statusBar.ShowLoadingFileData(loading);
    });
    connect(m_reader, &CFileDataPreview::SlowLoading, this, &CPreviewController::ShowLoadingDialog);
    connect(m_reader, &CFileDataPreview::LoadingProgress, this, [this](int percent) {
        if (m_loadingDialog)
            m_loadingDialog->SetPercent(percent);
    });
    // The shown item's number is not used.
    connect(m_reader, &CFileDataPreview::PreviewShown, this, [this](int) {
        FocusList();
        SetWaitCursor(false);
    });
}

void CPreviewController::Close()
{
    m_closed = true;
}

void CPreviewController::Stop()
{
    if (!m_reader)
        return;
    // Every connection from the results to the window and to this controller goes before the
    // reader is stopped.
    disconnect(m_results, nullptr, &m_window, nullptr);
    disconnect(m_results, nullptr, this, nullptr);
    m_reader->Stop(kReaderStopWait);
}

void CPreviewController::FocusList() const
{
    if (m_results && m_results->List())
        m_results->List()->setFocus();
}

void CPreviewController::ShowLoadingDialog(const QString& fileName)
{
    // Only one dialog at a time, and none after Close.
    if (m_loadingDialog || m_closed)
        return;
    // From here the dialog's modality keeps input from the window: a disabled window would disable
    // its dialog, and its Stop with it.
    m_window.setEnabled(true);
    SetWaitCursor(false);
    m_loadingDialog = new CFileDataProgressDlg(fileName, &m_window);
    m_loadingDialog->setObjectName(QStringLiteral("loadingDialog"));
    // From now on the loading dots leave the arrow cursor.
    m_statusBar.SetLoadingDialogShown(true);
    connect(m_loadingDialog, &CFileDataProgressDlg::stopRequested, this, [this] {
        // Stop asks the reader to end the load; LoadingChanged(false) then closes this dialog.
        m_reader->StopLoading();
        FocusList();
    });
    m_loadingDialog->show();
}

CFileDataProgressDlg* CPreviewController::LoadingDialog() const
{
    return m_loadingDialog;
}

void CPreviewController::CloseLoadingDialog()
{
    if (!m_loadingDialog)
        return;
    // It may be the dialog whose Stop is running now: it goes once that call has returned.
    m_loadingDialog->hide();
    m_loadingDialog->deleteLater();
    // Clearing the pointer at once lets a later SlowLoading open a new dialog.
    m_loadingDialog = nullptr;
    m_statusBar.SetLoadingDialogShown(false);
}

void CPreviewController::OnListSelectionChanged()
{
    if (!m_reader || !m_results || m_closed)
        return;
    const ResultTreeNode* node = m_results->CurrentNode();
    CResultListView* list = m_results->List();
    // No node, no files or no list shows the empty preview.
    if (!node || node->Files.empty() || !list || !list->selectionModel()) {
        m_reader->ShowNothingSelected();
        return;
    }
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        m_reader->ShowNothingSelected();
        return;
    }
    // Only the first selected index's row counts.
    const int row = selected.first().row();
    const FoundItem* item = m_results->ListModel()->ItemAt(row);
    // A row outside the node's files leaves the current preview as it is.
    if (!item || row < 0 || static_cast<size_t>(row) >= node->Files.size())
        return;
    DiskSource source;
    // A negative or unknown source index starts no read.
    if (item->SourceIndex < 0 || !theScannedSourceList.Get(item->SourceIndex, source))
        return;
    m_reader->StartReadFileInfo(item, source);
}
