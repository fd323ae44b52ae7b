#pragma once

#include <QObject>

class QAbstractScrollArea;

// Makes a text control read-only the way the preview wants it: clicks, drags, double clicks and keys
// do nothing, the wheel still scrolls, the cursor stays an arrow.
class CReadonlyTextFilter : public QObject
{
    Q_OBJECT

public:
    static void Install(QAbstractScrollArea* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
