#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

#include "disk/FoundItem.h"
#include "ui/main/preview/reading/FileDataReader.h"
#include "ui/main/preview/reading/PreviewLoadingState.h"
#include "ui/main/preview/windows/LinkTargets.h"

class CPreviewPropertySheet;

// The main window's side of previewing the focused file: starts reads on the reader thread, takes
// their results on the interface thread and shows them on the preview sheet. The main window reacts
// to LoadingChanged (status line, disabled window, wait cursor) and to PreviewShown (focus back on
// the list). A read that lasts is announced by SlowLoading, then its progress by LoadingProgress
// until it ends or StopLoading stops it. A typed preview made off the window thread (a picture
// decoding) is part of the loading: it ends when the preview is shown.
class CFileDataPreview : public QObject
{
    Q_OBJECT

public:
    // The hex page shows "nothing selected" when a read is still running after this long.
    static constexpr std::chrono::milliseconds kClearDelay{800};
    // How often the window looks at the running read's progress.
    static constexpr std::chrono::milliseconds kProgressPoll{100};

    CFileDataPreview(CPreviewPropertySheet& sheet, AddressOpener openAddress = {}, QObject* parent = nullptr,
                     CFileDataReader::ReadFunction read = ReadFileData);
    ~CFileDataPreview() override;

    // Nothing to preview: the hex page's nothing-selected state, an empty preview page. A read still
    // running is stopped and loading ends.
    void ShowNothingSelected();
    // -1 no item; -2 a read runs and this one will follow it (replacing any other waiting one);
    // 0 a read was started.
    int StartReadFileInfo(const FoundItem* item, const DiskSource& source);
    // The window's tear-down: cancels the read, drops the waiting one and waits for the thread at
    // most the given time; false when the thread was left to end on its own.
    bool Stop(std::chrono::milliseconds wait);
    // The user stops the running read: it is cancelled (the thread ends at its next check), nothing
    // is previewed for the file, and loading ends at once.
    void StopLoading();
    bool IsLoading() const { return m_loading; }
    const CPreviewLoadingState& LoadingState() const { return m_state; }

signals:
    void LoadingChanged(bool loading);
    // The read has lasted kSlowDelay: the name of the file it reads.
    void SlowLoading(const QString& fileName);
    // Percent of the slow read done, on each poll.
    void LoadingProgress(int percent);
    // The typed preview's result for the item just shown (0 shown or nothing to show).
    void PreviewShown(int result);

private:
    void OnLoading(bool loading);
    void OnResult(const FileDataRequest& request, const FileDataResult& result);
    void OnPreviewReady(int result);
    // The typed preview still being made is dropped, with its window.
    void DropPendingPreview();
    void OnProgressPoll();

    CPreviewPropertySheet& m_sheet;
    AddressOpener m_openAddress;
    QTimer m_clearTimer;
    QTimer m_progressTimer;
    CPreviewLoadingState m_state;
    QString m_readName; // the newest requested file: the one whose read the user waits for
    // That request's copy of the item: only its result is shown and ends the loading.
    std::shared_ptr<const FoundItem> m_requested;
    // False after a stop until the next request: what the stopped reads still queued is dropped.
    bool m_awaitingRead = false;
    // The item whose typed preview is still being made off the window thread, and its data's size.
    std::shared_ptr<const FoundItem> m_pendingItem;
    uint32_t m_pendingSize = 0;
    bool m_loading = false;
    std::unique_ptr<CFileDataReader> m_reader;
};
