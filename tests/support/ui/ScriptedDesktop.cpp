#include "ui/ScriptedDesktop.h"

#include <gtest/gtest.h>

CScriptedDesktop::CScriptedDesktop() : m_previous(SetDesktop(this)) {}

CScriptedDesktop::~CScriptedDesktop()
{
    SetDesktop(m_previous);
}

int CScriptedDesktop::CountOf(CallKind kind) const
{
    int count = 0;
    for (const Call& call : Calls)
        count += call.Kind == kind ? 1 : 0;
    return count;
}

MessageAnswer CScriptedDesktop::ShowMessage(QWidget*, const QString& caption, const QString& text,
                                            MessageButtons buttons, MessageIcon icon, MessageAnswer)
{
    Calls.push_back({CallKind::Message, caption, text, buttons, icon});
    if (WhileMessageShown)
        WhileMessageShown(Calls.back());
    if (MessageAnswers.empty()) {
        ADD_FAILURE() << "unexpected message box: " << caption.toStdString() << ": " << text.toStdString();
        return MessageAnswer::Cancel;
    }
    const MessageAnswer answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return answer;
}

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
    Calls.push_back({CallKind::FreeSpace, {}, folder});
    return FreeSpaceAnswer;
}
