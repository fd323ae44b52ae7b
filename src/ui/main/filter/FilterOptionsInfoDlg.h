#pragma once

#include <QDialog>

// How '*' and '?' work in a file-name mask, with an example of each. It changes nothing.
class CFilterOptionsInfoDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CFilterOptionsInfoDlg(QWidget* parent = nullptr);
};
