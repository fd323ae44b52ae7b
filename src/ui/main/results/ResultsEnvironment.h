#pragma once

#include <QIcon>
#include <QPoint>
#include <functional>

#include "ui/main/models/ResultCounters.h"
#include "ui/main/models/ResultTreeTexts.h"

class QAction;
class QMenu;
class CUseShGetFileInfo;
class ResultSetList;
struct FoundItem;

// What the main window's results use of the program; tests give their own.
struct ResultsEnvironment
{
    ResultCounters* Counters = nullptr;
    SelectedFilesPerDrive* PerDrive = nullptr;
    ResultSetList* Runs = nullptr;
    ResultTreeTexts Texts;
    int32_t GroupCount = 0;
    // A found file's icon in the list, and its icon index kept in the item.
    std::function<QIcon(const FoundItem&)> FileIcon;
    std::function<int32_t(const FoundItem&)> IconIndex;
    // Shows a context menu at a global position and returns the chosen action or null.
    std::function<QAction*(QMenu& menu, const QPoint& globalPosition)> RunMenu;

    // The program's own counters, run list, language and file types.
    static ResultsEnvironment Program();
    // Icon indexes from icons, looked up once per name extension (icons outlives the results).
    static std::function<int32_t(const FoundItem&)> IconIndexByExtension(const CUseShGetFileInfo& icons);
};
