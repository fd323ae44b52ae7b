#pragma once

// Sets a list cell's text only when it changed, so that refreshes on a timer do not flicker.
//
//   SetListItemTextIfChanged(model, row, 2, QString::number(count));

#include <QString>

class QAbstractItemModel;

// True when the text was set; false when it was the same (or the cell does not exist).
bool SetListItemTextIfChanged(QAbstractItemModel& model, int row, int column, const QString& text);
