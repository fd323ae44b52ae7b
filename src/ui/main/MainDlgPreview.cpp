// The main window's preview: the list's selected file is read on the reader thread and shown on
// the preview sheet (hex page and typed preview); a read that lasts shows its progress and can be
// stopped.
#include "ui/main/MainDlg.h"

#include <QItemSelectionModel>

#include "engine/SearchEngine.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/WaitCursor.h"
#include "ui/main/models/ResultListModel.h"
#include "ui/main/preview/FileDataPreview.h"
#include "ui/main/preview/PreviewPropertySheet.h"
#include "ui/main/preview/reading/FileDataProgressDlg.h"
#include "ui/main/results/MainResults.h"
#include "ui/main/results/ResultListView.h"

namespace {

// How long the tear-down waits for a read that does not end at its cancel.
constexpr std::chrono::milliseconds kReaderStopWait{3000};

} // namespace

void CMainDlg::InstallPreview(CMainResults& results, CFileDataReader::ReadFunction read)
{
    // The window installs its own at construction; another set of results takes its place.
    if (m_filePreview) {
        disconnect(m_previewResults, &CMainResults::listSelectionChanged, this,
                   &CMainDlg::OnListSelectionChanged);
        m_filePreview->Stop(kReaderStopWait);
        delete m_filePreview;
        m_filePreview = nullptr;
    }
    m_previewResults = &results;
    m_previewPropertySheet = new CPreviewPropertySheet(this);
    SetPreviewSheet(m_previewPropertySheet);
    m_filePreview = new CFileDataPreview(
        *m_previewPropertySheet, [this](const QString& address) { Desktop().OpenUrl(this, address); }, this,
        std::move(read));
    connect(&results, &CMainResults::listSelectionChanged, this, &CMainDlg::OnListSelectionChanged);
    connect(m_filePreview, &CFileDataPreview::LoadingChanged, this, [this](bool loading) {
        if (!loading)
            CloseLoadingDialog();
        // No input while the file is read; painting goes on.
        setEnabled(!loading);
        OnLoadingFileData(loading);
    });
    connect(m_filePreview, &CFileDataPreview::SlowLoading, this, &CMainDlg::ShowLoadingDialog);
    connect(m_filePreview, &CFileDataPreview::LoadingProgress, this, [this](int percent) {
        if (m_loadingDialog)
            m_loadingDialog->SetPercent(percent);
    });
    connect(m_filePreview, &CFileDataPreview::PreviewShown, this, [this](int) {
        if (m_previewResults && m_previewResults->List())
            m_previewResults->List()->setFocus();
        SetWaitCursor(false);
    });
    connect(this, &CMainDlg::stoppingWorkers, m_filePreview, [this] {
        disconnect(m_previewResults, nullptr, this, nullptr);
        m_filePreview->Stop(kReaderStopWait);
    });
}

void CMainDlg::ShowLoadingDialog(const QString& fileName)
{
    if (m_loadingDialog || m_tornDown)
        return;
    // From here the dialog's modality keeps input from the window: a disabled window would disable
    // its dialog, and its Stop with it.
    setEnabled(true);
    SetWaitCursor(false);
    m_loadingDialog = new CFileDataProgressDlg(fileName, this);
    connect(m_loadingDialog, &CFileDataProgressDlg::stopRequested, this, [this] {
        m_filePreview->StopLoading();
        if (m_previewResults && m_previewResults->List())
            m_previewResults->List()->setFocus();
    });
    m_loadingDialog->show();
}

CFileDataProgressDlg* CMainDlg::LoadingDialog() const
{
    return m_loadingDialog;
}

void CMainDlg::CloseLoadingDialog()
{
    if (!m_loadingDialog)
        return;
    // It may be the dialog whose Stop is running now: it goes once that call has returned.
    m_loadingDialog->hide();
    m_loadingDialog->deleteLater();
    m_loadingDialog = nullptr;
}

void CMainDlg::OnListSelectionChanged()
{
    if (!m_filePreview || !m_previewResults || m_tornDown)
        return;
    const ResultTreeNode* node = m_previewResults->CurrentNode();
    CResultListView* list = m_previewResults->List();
    if (!node || node->Files.empty() || !list || !list->selectionModel()) {
        m_filePreview->ShowNothingSelected();
        return;
    }
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        m_filePreview->ShowNothingSelected();
        return;
    }
    const int row = selected.first().row();
    const FoundItem* item = m_previewResults->ListModel()->ItemAt(row);
    if (!item || row < 0 || static_cast<size_t>(row) >= node->Files.size())
        return;
    DiskSource source;
    if (item->SourceIndex < 0 || !theScannedSourceList.Get(item->SourceIndex, source))
        return;
    m_filePreview->StartReadFileInfo(item, source);
}
