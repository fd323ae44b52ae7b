#pragma once

#include "ui/main/preview/reading/FileDataReader.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class CFileDataPreview;
class CFileDataProgressDlg;
class CMainResults;
class CMainStatusBar;
class CPreviewPropertySheet;
class QWidget;

// The main window's preview of the result list's selected file: whenever the list's selection
// changes, the file is read on the reader thread and shown on the preview sheet. The window takes
// no input while a read runs; a read that lasts shows its progress in a dialog that can stop it.
class CPreviewController : public QObject
{
    Q_OBJECT

public:
    // placeSheet puts a new preview sheet in the window's pane.
    CPreviewController(QWidget& window, CMainStatusBar& statusBar, std::function<void(QWidget*)> placeSheet);

    // A new preview sheet and reader over these results, in place of the ones before.
    void Install(CMainResults& results, CFileDataReader::ReadFunction read);
    // From the window's tear-down on, no read and no progress dialog starts.
    void Close();
    // The results reach neither the window nor the preview any more, and the read ends.
    void Stop();

    CPreviewPropertySheet* Sheet() const { return m_sheet; }
    CFileDataPreview* Reader() const { return m_reader; }
    // The progress of a read that lasts; null while none shows.
    CFileDataProgressDlg* LoadingDialog() const;

private:
    void OnListSelectionChanged();
    void ShowLoadingDialog(const QString& fileName);
    void CloseLoadingDialog();
    void FocusList() const;

    QWidget& m_window;
    CMainStatusBar& m_statusBar;
    std::function<void(QWidget*)> m_placeSheet;
    CMainResults* m_results = nullptr;
    CPreviewPropertySheet* m_sheet = nullptr;
    CFileDataPreview* m_reader = nullptr;
    QPointer<CFileDataProgressDlg> m_loadingDialog;
    bool m_closed = false;
};
