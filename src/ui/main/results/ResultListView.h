#pragma once

#include "ui/kits/ListCtrlEx.h"

// The result list's view: the program's list in single selection with header arrows. Space toggles
// the current row's check box; the header's clicks sort.
class CResultListView : public CListCtrlEx
{
    Q_OBJECT

public:
    explicit CResultListView(QWidget* parent = nullptr);

signals:
    // Space was pressed: row is the focused row, -1 when there is none.
    void spacePressed(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
