#pragma once

#include <QObject>
#include <QRect>

class CRegistrySettings;
class QWidget;

// The main window's size and place: once laid out it opens 100 pixels wider and higher and gets no
// smaller than half its first width and 70 percent of its first height; its rectangle and maximised
// state go to the settings whenever they change (not while minimised) and come back in the next
// window.
class CMainWindowPlacement : public QObject
{
    Q_OBJECT

public:
    CMainWindowPlacement(QWidget& window, CRegistrySettings& settings);

    // Once the window is laid out and shown: its smallest size, the growth and the stored geometry.
    void LayOut();
    QRect FirstWindowRect() const { return m_firstWindowRect; }
    static QSize MinimumSizeFor(const QSize& first);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Store();
    void Restore();

    QWidget& m_window;
    CRegistrySettings& m_settings;
    QRect m_firstWindowRect;
    bool m_laidOut = false;
};
