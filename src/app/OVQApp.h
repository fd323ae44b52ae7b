#pragma once

#include <filesystem>
#include <functional>
#include <string>

// The application object (theApp): runs the start-up sequence.
class COVQApp
{
public:
    COVQApp();
    COVQApp(const COVQApp&) = delete;
    COVQApp& operator=(const COVQApp&) = delete;

    // Fills the program information, applies the override file, refuses to go on without the
    // rights to read disks, loads the settings, opens the log, loads the languages and runs the
    // main window until it closes. Always false: the program ends after it.
    bool InitInstance();

    // 1 after a refused start, 2 without a display, else 0.
    int ExitCode() const { return m_exitCode; }

    // Shows a message with a caption and one OK button; without a display, on standard error.
    std::function<void(const std::string& caption, const std::string& text)> ShowMessage;
    // Said instead of opening the main window when there is no display (no QApplication).
    std::string NoDisplayReason;

    static const char kRightsCaption[];
    static const char kRightsText[];

private:
    void OpenLog();
    void LoadLanguages(const std::filesystem::path& programFolder);
    void RunMainWindow();

    int m_exitCode = 0;
};

extern COVQApp theApp;

// A message box with one OK button and no owner, for COVQApp::ShowMessage once Qt runs.
void ShowMessageBox(const std::string& caption, const std::string& text);
