#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

// The program's picture, years and maker, and links to the program's page and the maker's site.
// A click anywhere but on a link closes it.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The panel below the picture, in client coordinates, before the one-pixel lift of the drawing.
    QRect PanelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* CentredLabel(int leftDlu, int topDlu, int widthDlu, int heightDlu);
    QLabel* LinkLabel(int topDlu, const std::string& urlKey, const std::string& textKey);
    QPoint PicturePosition() const;

    double m_unitX = 1;
    double m_unitY = 1;
    QImage m_picture;
    int m_pictureAreaTop = 0; // the top edge of the picture area's marker, in pixels
    QLabel* m_bottomLine = nullptr;
    QString m_hoveredLink;
};
