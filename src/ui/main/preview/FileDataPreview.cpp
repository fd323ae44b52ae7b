#include "ui/main/preview/FileDataPreview.h"

#include <algorithm>

#include "ui/kits/QtText.h"
#include "ui/main/preview/PreviewCustomPage.h"
#include "ui/main/preview/PreviewDispatch.h"
#include "ui/main/preview/PreviewHexPage.h"
#include "ui/main/preview/PreviewPropertySheet.h"
#include "ui/main/preview/windows/PreviewJobs.h"

namespace {

std::chrono::milliseconds Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

CFileDataPreview::CFileDataPreview(CPreviewPropertySheet& sheet, AddressOpener openAddress, QObject* parent,
                                   CFileDataReader::ReadFunction read)
    : QObject(parent), m_sheet(sheet), m_openAddress(std::move(openAddress))
{
    m_clearTimer.setSingleShot(true);
    m_clearTimer.setInterval(kClearDelay);
    connect(&m_clearTimer, &QTimer::timeout, this, [this] {
        if (m_loading)
            m_sheet.HexPage()->SetData(PreviewData::State(PreviewData::kNothingSelected));
    });
    m_progressTimer.setInterval(kProgressPoll);
    connect(&m_progressTimer, &QTimer::timeout, this, &CFileDataPreview::OnProgressPoll);
    connect(m_sheet.CustomPage(), &CPreviewCustomPage::PreviewReady, this, &CFileDataPreview::OnPreviewReady);
    // The reader thread only queues calls; this object's thread runs them, and none runs once this
    // object is gone.
    QPointer<CFileDataPreview> self(this);
    m_reader = std::make_unique<CFileDataReader>(
        // Loading starts with the request and ends with the newest request's result: the reader's own
        // "loading" comes a thread hop late, and that of a read that ended just before a newer
        // request after that request.
        nullptr,
        [self](const FileDataRequest& request, const FileDataResult& result) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, request, result] {
                    if (self)
                        self->OnResult(request, result);
                },
                Qt::QueuedConnection);
        },
        std::move(read));
}

CFileDataPreview::~CFileDataPreview()
{
    Stop(std::chrono::seconds(5));
}

void CFileDataPreview::DropPendingPreview()
{
    if (!m_pendingItem)
        return;
    m_pendingItem.reset();
    m_sheet.CustomPage()->ClearPreview();
}

void CFileDataPreview::ShowNothingSelected()
{
    DropPendingPreview();
    // A read still running is for a file no longer selected: it is stopped, and its result would
    // show that file again.
    if (m_awaitingRead) {
        m_awaitingRead = false;
        m_requested.reset();
        m_reader->Stop();
        OnLoading(false);
    }
    m_sheet.HexPage()->SetData(PreviewData::State(PreviewData::kNothingSelected));
    m_sheet.CustomPage()->ClearPreview();
}

int CFileDataPreview::StartReadFileInfo(const FoundItem* item, const DiskSource& source)
{
    if (!item)
        return -1;
    // A preview still being made is of a file no longer selected.
    DropPendingPreview();
    m_clearTimer.start();
    m_awaitingRead = true;
    m_readName = QStringFromWide(item->Name);
    FileDataRequest request = FileDataRequest::Of(*item, source);
    m_requested = request.Item;
    const int started = m_reader->StartReadFileInfo(request);
    // The window takes no input from the request on, not only once the reader thread has begun.
    OnLoading(true);
    return started;
}

bool CFileDataPreview::Stop(std::chrono::milliseconds wait)
{
    m_awaitingRead = false;
    m_clearTimer.stop();
    DropPendingPreview();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const bool ended = m_reader->StopAndWait(wait);
    // A picture still decoding for the page is no longer wanted either; one that does not end is
    // left to end on its own.
    const bool decoded = CPreviewJobs::Instance().DropAndWait(std::max(
        std::chrono::milliseconds(0),
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())));
    if (m_loading)
        OnLoading(false);
    return ended && decoded;
}

void CFileDataPreview::StopLoading()
{
    if (!m_state.Stop())
        return;
    m_awaitingRead = false;
    m_clearTimer.stop();
    m_progressTimer.stop();
    // The thread is not waited for: a read stuck on a failing disk must not hold the window.
    m_reader->Stop();
    ShowNothingSelected();
    m_loading = false;
    emit LoadingChanged(false);
}

void CFileDataPreview::OnLoading(bool loading)
{
    if (!loading) {
        m_clearTimer.stop();
        m_progressTimer.stop();
        m_state.End();
    }
    if (loading == m_loading)
        return;
    m_loading = loading;
    if (loading) {
        m_state.Start(Now());
        m_progressTimer.start();
    }
    emit LoadingChanged(loading);
}

void CFileDataPreview::OnProgressPoll()
{
    if (m_state.Tick(Now()))
        emit SlowLoading(m_readName);
    if (m_state.IsSlow()) {
        const FileDataProgress& progress = m_reader->Progress();
        emit LoadingProgress(CPreviewLoadingState::Percent(progress.Done, progress.Total));
    }
}

void CFileDataPreview::OnResult(const FileDataRequest& request, const FileDataResult& result)
{
    // A read that ended just as the user stopped it shows nothing, nor one that a newer request
    // replaced after it ended.
    if (!request.Item || !m_awaitingRead || request.Item != m_requested)
        return;
    const int shown = PreviewFile(m_sheet, *request.Item, result.Status, result.Data, m_openAddress);
    if (shown == CPreviewWindow::kPending) {
        // The typed preview is still being made off the window thread: the loading goes on until it
        // is shown; the hex page already shows the data.
        m_clearTimer.stop();
        m_pendingItem = request.Item;
        m_pendingSize = result.Data.Size();
        return;
    }
    OnLoading(false);
    emit PreviewShown(shown);
}

void CFileDataPreview::OnPreviewReady(int result)
{
    if (!m_pendingItem)
        return;
    const std::shared_ptr<const FoundItem> item = std::move(m_pendingItem);
    m_pendingItem.reset();
    FinishPreviewFile(m_sheet, *item, result, m_pendingSize);
    OnLoading(false);
    emit PreviewShown(result);
}
