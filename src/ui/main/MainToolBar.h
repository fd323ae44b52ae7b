#pragma once

#include "ui/main/ToolbarPulse.h"

#include <QIcon>
#include <QToolBar>

#include <array>
#include <vector>

class QAction;
class QTimer;

// The main window's toolbar: the five commands (their QActions are the menu's too), their pictures
// in three states, and the Search or Undelete button that pulses while no wizard runs.
class CMainToolBar : public QToolBar
{
    Q_OBJECT

public:
    // The toolbar's and menu's command ids.
    enum CommandId {
        ID_PREFERENCES = 32772,
        ID_HELP_CONTENTS = 32774,
        ID_ABOUT = 32778,
        ID_SEARCH_FOR_DELETED_FILES = 32779,
        ID_UNDELETE_SELECTED_FILES = 32780,
    };
    static constexpr int kIconSize = 32;

    explicit CMainToolBar(QWidget* parent);

    QAction* Command(CommandId id) const;
    // Tooltips in the current language.
    void UpdateTexts();

    // Called with true just before a wizard runs and with false after it closed.
    void UpdatePulse(bool wizardRunning, bool anyResults);
    void StartPulse();
    void StopPulse();
    const CToolbarPulse& Pulse() const { return m_pulse; }
    // The frame a toolbar button shows now (0-19 for Search and Undelete, -1 for the others).
    int ButtonFrame(CommandId id) const;

private:
    void ShowButtonFrame(CommandId id, int frame);
    void OnPulseTick();

    // Pictures: frames 0-9 Search, 10-19 Undelete, then Preferences, Help, About.
    std::vector<QIcon> m_images;
    std::array<QAction*, 5> m_commands{};
    CToolbarPulse m_pulse;
    QTimer* m_pulseTimer = nullptr;
};
