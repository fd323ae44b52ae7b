#pragma once

// The desktop interface of the window tests: it answers from a script and records every call, so no
// box waits for a user and nothing is launched. It installs itself for its lifetime.
//
//   CScriptedDesktop desktop;
//   desktop.MessageAnswers = {MessageAnswer::No};
//   window.close();
//   ASSERT_EQ(desktop.Calls.size(), 1u);
//   EXPECT_EQ(desktop.Calls[0].Text, "...");
//
// A call the script has no answer for fails the test and answers Cancel (boxes), an empty path
// (choosers). Launches answer LaunchAnswer; FreeSpace answers FreeSpaceAnswer.
//
// A box can also stay open, as a real one does, while the interface thread serves events: the
// program may then close it (CloseMessages), or the test answers it.
//
//   desktop.HoldMessagesOpen = true;
//   desktop.WhileMessageShown = [&](const CScriptedDesktop::Call&) { search.Release(); };
//   wizard.OnCloseButton();                 // returns once the box is closed or answered
//   EXPECT_TRUE(desktop.Calls[0].ClosedByProgram);
//   // or, from a timer while it is open: desktop.AnswerOpenMessage(MessageAnswer::Yes);

#include "ui/kits/Desktop.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QEventLoop;

class CScriptedDesktop : public IDesktop
{
public:
    enum class CallKind {
        Message,
        ChooseFolder,
        ChooseOpenFile,
        ChooseSaveFile,
        HelpTopic,
        OpenFolder,
        OpenUrl,
        SendMail,
        FreeSpace
    };

    // What was asked. Message: caption and text; choosers: title and start path; help: file and
    // topic; folder, address: the target in Text; mail: address and subject; free space: the folder.
    struct Call
    {
        CallKind Kind;
        QString Caption;
        QString Text;
        MessageButtons Buttons = MessageButtons::Ok;
        MessageIcon Icon = MessageIcon::None;
        // A held box the program closed (it answered as its close box does).
        bool ClosedByProgram = false;
    };

    CScriptedDesktop();
    ~CScriptedDesktop() override;
    CScriptedDesktop(const CScriptedDesktop&) = delete;
    CScriptedDesktop& operator=(const CScriptedDesktop&) = delete;

    std::deque<MessageAnswer> MessageAnswers;
    std::deque<QString> PathAnswers; // for the folder, open and save choosers alike
    bool LaunchAnswer = true;
    std::optional<uint64_t> FreeSpaceAnswer;
    // Runs while a box is "open" (e.g. to check what the window shows meanwhile).
    std::function<void(const Call&)> WhileMessageShown;
    // Boxes stay open, serving events, until closed by the program or answered by the test; the
    // script's answers are not used for them.
    bool HoldMessagesOpen = false;
    // A held box is open and not answered yet.
    bool IsMessageOpen() const;
    // Answers the newest held box.
    void AnswerOpenMessage(MessageAnswer answer);

    std::vector<Call> Calls;
    int CountOf(CallKind kind) const;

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

private:
    struct OpenBox
    {
        size_t CallIndex = 0;
        QWidget* Parent = nullptr;
        MessageButtons Buttons = MessageButtons::Ok;
        std::optional<MessageAnswer> Answer;
        QEventLoop* Loop = nullptr;
    };

    MessageAnswer HoldOpen(OpenBox& box);
    QString NextPath(CallKind kind, const QString& title, const QString& start);
    bool Launched(CallKind kind, const QString& caption, const QString& text);

    IDesktop* m_previous = nullptr;
    std::vector<OpenBox*> m_openBoxes; // newest last
};
