#pragma once

#include <QTreeView>

// The result list's view: rows of one node's files in report form, single selection, the selection
// shown also without focus. Space toggles the current row's check box; the header's clicks sort.
class CResultListView : public QTreeView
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
