#pragma once

// The wizards' progress bar: a rounded grey frame, a green bar and the percentage ("42%") in bold
// in the middle; the part not yet done is white.
//
//   auto* progress = new CCustomProgressCtrl(page);
//   progress->SetPos(percent);   // 0..100; returns the previous position

#include <QProgressBar>

class CCustomProgressCtrl : public QProgressBar
{
    Q_OBJECT

public:
    explicit CCustomProgressCtrl(QWidget* parent = nullptr);

    int SetPos(int position);
    int Pos() const { return value(); }
    QString text() const override;

    // The bar area inside the frame, and the filled part of it at a position (measured from the
    // area's left edge; the whole area less its last pixel at 100).
    static QRect BarArea(const QRect& client);
    static int FilledWidth(const QRect& area, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
};
