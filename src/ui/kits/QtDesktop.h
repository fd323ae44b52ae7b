#pragma once

// The desktop interface as the program uses it: Qt's message boxes and file dialogs, and the
// desktop's handlers started as the invoking user (see Desktop.h).

#include "ui/kits/Desktop.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QMessageBox;

class CQtDesktop : public IDesktop
{
public:
    // Starts a handler with its arguments; true when it took the target. Replaceable for tests of
    // this class; by default LaunchAsInvokingUser with a bound of a few seconds.
    using Launcher =
        std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;

    CQtDesktop();
    explicit CQtDesktop(Launcher launcher);

    MessageAnswer ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                              MessageButtons buttons, MessageIcon icon, MessageAnswer defaultButton) override;
    void CloseMessages(QWidget* parent) override;
    QString ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder) override;
    QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& startPath,
                           const QString& filter) override;
    QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& startPath,
                           const QString& filter) override;
    bool ShowHelpTopic(QWidget* parent, const std::wstring& helpFile, const QString& topic) override;
    bool OpenFolder(QWidget* parent, const QString& folder) override;
    bool OpenUrl(QWidget* parent, const QString& url) override;
    bool SendMail(QWidget* parent, const QString& address, const QString& subject) override;
    std::optional<uint64_t> FreeSpace(const QString& folder) override;

    // Runs the handler as the invoking user (see Desktop.h) and waits for its exit at most the
    // bound, the windows painting meanwhile: false when there is no such user, or the handler could
    // not start or failed; true when it succeeded or still runs (it may wait for the application
    // it opened).
    static bool LaunchAsInvokingUser(const std::string& program, const std::vector<std::string>& arguments,
                                     std::chrono::milliseconds bound);

    // The page a help topic stands for: "<folder>/<stem>/<topic>" for the help file
    // "<folder>/<stem>.chm"; empty for an empty file name or a topic that leaves the folder.
    static QString HelpPagePath(const std::wstring& helpFile, const QString& topic);

private:
    // Hands the target to the handler as the invoking user; when there is none, shows shownInstead
    // (the target itself when empty) for the user to open by hand.
    bool Launch(QWidget* parent, const std::string& program, const QString& target,
                const QString& shownInstead = {});

    // A box on screen, with the window it was shown for.
    struct OpenBox
    {
        QWidget* Parent = nullptr;
        QMessageBox* Box = nullptr;
        bool ClosedByProgram = false;
    };

    Launcher m_launcher;
    // Newest last; boxes shown from inside another box's event loop nest.
    std::vector<OpenBox*> m_openBoxes;
};
