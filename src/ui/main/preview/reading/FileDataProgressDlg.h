#pragma once

#include <QDialog>

class CCustomProgressCtrl;
class QLabel;
class QPushButton;

// Shown over the main window while a file's preview read lasts: the file's name, how much of it is
// read, and Stop. Stop, Esc and the close box ask to stop the read; the window that shows the
// dialog takes it away when the read ends either way. Window-modal, so the main window takes no
// other input meanwhile.
class CFileDataProgressDlg : public QDialog
{
    Q_OBJECT

public:
    CFileDataProgressDlg(const QString& fileName, QWidget* parent);

    void SetPercent(int percent);
    CCustomProgressCtrl* Bar() const { return m_bar; }
    QPushButton* StopButton() const { return m_stop; }
    QLabel* NameLabel() const { return m_name; }

    void reject() override;

signals:
    void stopRequested();

private:
    QLabel* m_name = nullptr;
    CCustomProgressCtrl* m_bar = nullptr;
    QPushButton* m_stop = nullptr;
};
