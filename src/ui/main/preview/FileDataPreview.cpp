#include "ui/main/preview/FileDataPreview.h"

#include "ui/main/preview/PreviewCustomPage.h"
#include "ui/main/preview/PreviewDispatch.h"
#include "ui/main/preview/PreviewHexPage.h"
#include "ui/main/preview/PreviewPropertySheet.h"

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
    // The reader thread only queues calls; this object's thread runs them, and none runs once this
    // object is gone.
    QPointer<CFileDataPreview> self(this);
    m_reader = std::make_unique<CFileDataReader>(
        [self](bool loading) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, loading] {
                    if (self)
                        self->OnLoading(loading);
                },
                Qt::QueuedConnection);
        },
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

void CFileDataPreview::ShowNothingSelected()
{
    m_sheet.HexPage()->SetData(PreviewData::State(PreviewData::kNothingSelected));
    m_sheet.CustomPage()->ClearPreview();
}

int CFileDataPreview::StartReadFileInfo(const FoundItem* item, const DiskSource& source)
{
    if (!item)
        return -1;
    m_clearTimer.start();
    return m_reader->StartReadFileInfo(FileDataRequest::Of(*item, source));
}

bool CFileDataPreview::Stop(std::chrono::milliseconds wait)
{
    m_clearTimer.stop();
    const bool ended = m_reader->StopAndWait(wait);
    if (m_loading)
        OnLoading(false);
    return ended;
}

void CFileDataPreview::OnLoading(bool loading)
{
    // A read that was replaced starts again and says "loading" once more: a state, not a count.
    if (!loading)
        m_clearTimer.stop();
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit LoadingChanged(loading);
}

void CFileDataPreview::OnResult(const FileDataRequest& request, const FileDataResult& result)
{
    if (!request.Item)
        return;
    const int shown = PreviewFile(m_sheet, *request.Item, result.Status, result.Data, m_openAddress);
    emit PreviewShown(shown);
}
