#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

#include "disk/FoundItem.h"
#include "ui/main/preview/FileDataReader.h"
#include "ui/main/preview/LinkTargets.h"

class CPreviewPropertySheet;

// The main window's side of previewing the focused file: starts reads on the reader thread, takes
// their results on the interface thread and shows them on the preview sheet. The main window reacts
// to LoadingChanged (status line, disabled window, wait cursor) and to PreviewShown (focus back on
// the list).
class CFileDataPreview : public QObject
{
    Q_OBJECT

public:
    // The hex page shows "nothing selected" when a read is still running after this long.
    static constexpr std::chrono::milliseconds kClearDelay{800};

    CFileDataPreview(CPreviewPropertySheet& sheet, AddressOpener openAddress = {}, QObject* parent = nullptr,
                     CFileDataReader::ReadFunction read = ReadFileData);
    ~CFileDataPreview() override;

    // Nothing to preview: the hex page's nothing-selected state, an empty preview page.
    void ShowNothingSelected();
    // -1 no item; -2 a read runs and this one will follow it (replacing any other waiting one);
    // 0 a read was started.
    int StartReadFileInfo(const FoundItem* item, const DiskSource& source);
    // The window's tear-down: cancels the read, drops the waiting one and waits for the thread at
    // most the given time; false when the thread was left to end on its own.
    bool Stop(std::chrono::milliseconds wait);
    bool IsLoading() const { return m_loading; }

signals:
    void LoadingChanged(bool loading);
    // The typed preview's result for the item just shown (0 shown or nothing to show).
    void PreviewShown(int result);

private:
    void OnLoading(bool loading);
    void OnResult(const FileDataRequest& request, const FileDataResult& result);

    CPreviewPropertySheet& m_sheet;
    AddressOpener m_openAddress;
    QTimer m_clearTimer;
    bool m_loading = false;
    std::unique_ptr<CFileDataReader> m_reader;
};
