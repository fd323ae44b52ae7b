#pragma once

// The one way windows ask the user something or hand something to the desktop: message boxes,
// the folder/open/save choosers, help topics, opening a folder, a web address or a mail, and the
// free space of a folder. Headless tests install a scripted fake (tests/support/ui), so no box
// blocks a test and nothing is launched.
//
//   if (Desktop().ShowMessage(this, caption, text, MessageButtons::YesNo) == MessageAnswer::No)
//       return;
//   const QString folder = Desktop().ChooseFolder(this, title, start);   // empty: cancelled
//   Desktop().ShowHelpTopic(this, theLanguageManager.GetHelpFile(), "about.html");
//
// Launching follows one rule: the desktop's handler (xdg-open, xdg-email) runs as the user who
// started the program (through sudo or pkexec too), with an argv, never through a shell; when no
// such user is known (a root login), the path or address is only shown in a message.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
// Default: the first button of the set is the default one.
enum class MessageAnswer { Default, Ok, Cancel, Yes, No, Retry };

class IDesktop
{
public:
    virtual ~IDesktop() = default;

    // The button pressed; closing the box answers Cancel, or No for a Yes/No box. The text can be
    // selected and copied.
    virtual MessageAnswer ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                                      MessageButtons buttons = MessageButtons::Ok,
                                      MessageIcon icon = MessageIcon::None,
                                      MessageAnswer defaultButton = MessageAnswer::Default) = 0;
    // Closes the boxes shown for this parent that are still open, as their close box would: for a
    // question that no longer fits (what it asks about has ended meanwhile).
    virtual void CloseMessages(QWidget* parent) = 0;

    // The chosen path, empty when cancelled. Filters are Qt's form: "Images (*.png *.jpg);;All (*)".
    virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder) = 0;
    virtual QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& startPath,
                                   const QString& filter) = 0;
    virtual QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& startPath,
                                   const QString& filter) = 0;

    // A topic ("about.html") of a language's help file: the file "Name.chm" stands for the folder of
    // pages "Name/" beside it. A missing page gives a message. True when it was handed over.
    virtual bool ShowHelpTopic(QWidget* parent, const std::wstring& helpFile, const QString& topic) = 0;
    // Opens a folder in the file manager.
    virtual bool OpenFolder(QWidget* parent, const QString& folder) = 0;
    // Opens an http or https address; any other scheme is refused (false).
    virtual bool OpenUrl(QWidget* parent, const QString& url) = 0;
    // Opens a new mail to the address with the subject in the user's mail program.
    virtual bool SendMail(QWidget* parent, const QString& address, const QString& subject) = 0;

    // Bytes free for the user on the file system holding the folder; nothing when unknown.
    virtual std::optional<uint64_t> FreeSpace(const QString& folder) = 0;
};

// The save chooser for files of one kind. The chooser asks about replacing the name as typed; a
// name typed without a suffix then gets ".suffix", and when that file exists the user is asked
// again, for that name (No opens the chooser again). The path to write, empty when cancelled.
QString ChooseSaveFileWithSuffix(QWidget* parent, const QString& title, const QString& startPath,
                                 const QString& filter, const QString& suffix);

// The installed interface: the Qt one unless a test installed its own.
IDesktop& Desktop();
// Installs an interface (null restores the Qt one); returns the previous one. Interface thread only.
IDesktop* SetDesktop(IDesktop* desktop);
