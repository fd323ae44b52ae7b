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
    // rights to read disks, loads the settings, opens the log and loads the languages. Always
    // false: the program ends when start-up (and later the main window) is done.
    bool InitInstance();

    // 1 after a refused start, else 0.
    int ExitCode() const { return m_exitCode; }

    // Shows a message with a caption and one OK button; until there is a window, on standard error.
    std::function<void(const std::string& caption, const std::string& text)> ShowMessage;

    static const char kRightsCaption[];
    static const char kRightsText[];

private:
    void OpenLog();
    void LoadLanguages(const std::filesystem::path& programFolder);

    int m_exitCode = 0;
};

extern COVQApp theApp;
