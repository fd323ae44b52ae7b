/*
 * Implements the scripted desktop. Every call is first appended to Calls, then answered from the
 * front of its queue: boxes from MessageAnswers, the three choosers from PathAnswers. Launches and
 * free space return fixed fields. A held box instead runs a nested QEventLoop on the caller's
 * stack and stays listed in m_openBoxes until AnswerOpenMessage or CloseMessages sets its answer
 * and quits that loop. The constructor installs the object through SetDesktop, and the destructor
 * puts back what that call returned.
 */
#include "ui/ScriptedDesktop.h"

#include "ui/Eventually.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

CScriptedDesktop::CScriptedDesktop() : m_previous(SetDesktop(this)) {}

CScriptedDesktop::~CScriptedDesktop()
{
    SetDesktop(m_previous);
}

// Counts by one pass over Calls, so a held box is counted as soon as it is shown, before it is
// answered.
int CScriptedDesktop::CountOf(CallKind kind) const
{
    int count = 0;
    for (const Call& call : Calls)
        count += call.Kind == kind ? 1 : 0;
    return count;
}

MessageAnswer CScriptedDesktop::ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                                            MessageButtons buttons, MessageIcon icon, MessageAnswer)
{
    // Recorded before any answer, so WhileMessageShown and a held box (through CallIndex) both
    // refer to this entry.
    Calls.push_back({CallKind::Message, caption, text, buttons, icon});
    if (WhileMessageShown)
        WhileMessageShown(Calls.back());
    if (HoldMessagesOpen) {
        // The box lives in this stack frame; HoldOpen erases its pointer from m_openBoxes before
        // returning, so the list never outlives the frame.
        OpenBox box{Calls.size() - 1, parent, buttons, std::nullopt};
        return HoldOpen(box);
    }
    // One answer per box, first in first out: with {No, Yes} the first box gets No and the second
    // Yes.
    if (MessageAnswers.empty()) {
        ADD_FAILURE() << "unexpected message box: " << caption.toStdString() << ": " << text.toStdString();
        return MessageAnswer::Cancel;
    }
    const MessageAnswer answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return answer;
}

// Serves events until the box is answered. box.Loop lets AnswerOpenMessage and CloseMessages end
// exactly this loop, and the timer is a child of the loop, so it goes with it.
MessageAnswer CScriptedDesktop::HoldOpen(OpenBox& box)
{
    QEventLoop loop;
    box.Loop = &loop;
    m_openBoxes.push_back(&box);
    // The bound only ends a hung test.
    QTimer::singleShot(ondrevo::test::kHungTestMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    std::erase(m_openBoxes, &box);
    // No answer means only the hung-test timer ended the loop.
    if (!box.Answer) {
        ADD_FAILURE() << "a box stayed open: " << Calls[box.CallIndex].Text.toStdString();
        return MessageAnswer::Cancel;
    }
    return *box.Answer;
}

// An answered box stays listed until its loop returns, so only unanswered ones count as open.
bool CScriptedDesktop::IsMessageOpen() const
{
    return std::any_of(m_openBoxes.begin(), m_openBoxes.end(),
                       [](const OpenBox* box) { return !box->Answer; });
}

void CScriptedDesktop::AnswerOpenMessage(MessageAnswer answer)
{
    // Searched newest first, so when one box is shown from inside another's loop, the inner one is
    // answered.
    const auto open = std::find_if(m_openBoxes.rbegin(), m_openBoxes.rend(),
                                   [](const OpenBox* box) { return !box->Answer; });
    if (open == m_openBoxes.rend()) {
        ADD_FAILURE() << "no box is open to answer";
        return;
    }
    (*open)->Answer = answer;
    (*open)->Loop->quit();
}

// Closes every unanswered box of that parent, answering No for Yes/No and Cancel otherwise. quit
// only asks a loop to end, so no HoldOpen erases from m_openBoxes while this walk runs.
void CScriptedDesktop::CloseMessages(QWidget* parent)
{
    for (OpenBox* box : m_openBoxes) {
        if (box->Parent == parent && !box->Answer) {
            Calls[box->CallIndex].ClosedByProgram = true;
            box->Answer = box->Buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Cancel;
            box->Loop->quit();
        }
    }
}

// One queue feeds all three choosers in call order; an empty queue fails the test and returns an
// empty path.
QString CScriptedDesktop::NextPath(CallKind kind, const QString& title, const QString& start)
{
    Calls.push_back({kind, title, start});
    if (PathAnswers.empty()) {
        ADD_FAILURE() << "unexpected chooser: " << title.toStdString();
        return {};
    }
    const QString answer = PathAnswers.front();
    PathAnswers.pop_front();
    return answer;
}

QString CScriptedDesktop::ChooseFolder(QWidget*, const QString& title, const QString& startFolder)
{
    return NextPath(CallKind::ChooseFolder, title, startFolder);
}

QString CScriptedDesktop::ChooseOpenFile(QWidget*, const QString& title, const QString& startPath,
                                         const QString&)
{
    return NextPath(CallKind::ChooseOpenFile, title, startPath);
}

QString CScriptedDesktop::ChooseSaveFile(QWidget*, const QString& title, const QString& startPath,
                                         const QString&)
{
    return NextPath(CallKind::ChooseSaveFile, title, startPath);
}

// Records the launch and answers LaunchAnswer; nothing is started.
bool CScriptedDesktop::Launched(CallKind kind, const QString& caption, const QString& text)
{
    Calls.push_back({kind, caption, text});
    return LaunchAnswer;
}

bool CScriptedDesktop::ShowHelpTopic(QWidget*, const std::wstring& helpFile, const QString& topic)
{
    return Launched(CallKind::HelpTopic, QString::fromStdWString(helpFile), topic);
}

bool CScriptedDesktop::OpenFolder(QWidget*, const QString& folder)
{
    return Launched(CallKind::OpenFolder, {}, folder);
}

bool CScriptedDesktop::OpenUrl(QWidget*, const QString& url)
{
    return Launched(CallKind::OpenUrl, {}, url);
}

bool CScriptedDesktop::SendMail(QWidget*, const QString& address, const QString& subject)
{
    return Launched(CallKind::SendMail, address, subject);
}

std::optional<uint64_t> CScriptedDesktop::FreeSpace(const QString& folder)
{
    // FreeSpaceAnswer is returned as set, empty unless the test gave one.
    Calls.push_back({CallKind::FreeSpace, {}, folder});
    return FreeSpaceAnswer;
}
