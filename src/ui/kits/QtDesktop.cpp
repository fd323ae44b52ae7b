/*
 * Implements IDesktop with Qt. Message boxes and file dialogs run modally on the calling thread.
 * Everything the desktop opens (help pages, folders, web addresses, mail) goes through Launch,
 * which hands one URL to xdg-open or xdg-email through the replaceable launcher; when that fails,
 * it shows the target or a fallback text in a box. The default launcher runs the handler as the
 * invoking user on a detached thread and waits up to three seconds while the windows repaint.
 * Boxes on screen are listed so that CloseMessages can end those shown for a window; such a box
 * answers as if its close box had been used.
 */
#include "ui/kits/QtDesktop.h"

#include "foundation/SupportMail.h"
#include "platform/UserLauncher.h"
#include "ui/kits/QtText.h"
#include "ui/kits/SafeFormat.h"
#include "ui/kits/UiCall.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <sys/statvfs.h>

#include <future>
#include <memory>
#include <thread>

namespace {

// How long a launch waits for the desktop's opener to say whether it could open the target.
constexpr std::chrono::milliseconds kOpenerExitBound{3000};

QMessageBox::StandardButtons ButtonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    // Reached only for a value outside the enumerators.
    return QMessageBox::Ok;
}

QMessageBox::StandardButton ButtonOf(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok:
        return QMessageBox::Ok;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    case MessageAnswer::Retry:
        return QMessageBox::Retry;
    // Default has no button. ShowMessage does not call this for Default and leaves Qt's own
    // default in place.
    case MessageAnswer::Default:
        break;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon IconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// A button value of -1 from a program close also lands in the default case. For example, an
// OkCancel box closed that way answers Cancel, and a YesNo box answers No.
MessageAnswer AnswerOf(int button, MessageButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Retry:
        return MessageAnswer::Retry;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    default:
        // Closed through the window's close box.
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    }
}

} // namespace

// The default launcher always uses the 3000 ms bound; tests pass their own launcher instead.
CQtDesktop::CQtDesktop()
    : m_launcher([](const std::string& program, const std::vector<std::string>& arguments) {
          return LaunchAsInvokingUser(program, arguments, kOpenerExitBound);
      })
{
}

bool CQtDesktop::LaunchAsInvokingUser(const std::string& program, const std::vector<std::string>& arguments,
                                      std::chrono::milliseconds bound)
{
    // Without an invoking user, no thread is started and the caller falls back to showing the
    // target.
    if (!ondrevo::platform::FindInvokingUser())
        return false;
    // The promise sits in a shared_ptr so that the detached thread can still set it after this
    // function has given up and returned.
    auto exit = std::make_shared<std::promise<bool>>();
    std::future<bool> exited = exit->get_future();
    // The thread outlives a wait that gives up: it reaps the opener whenever that ends.
    std::thread([program, arguments, exit] {
        exit->set_value(ondrevo::platform::RunAsInvokingUser(program, arguments));
    }).detach();
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    // Events are pumped only on the interface thread with an application present; any other caller
    // simply blocks and polls.
    const bool paint = QCoreApplication::instance() != nullptr && IsInterfaceThread();
    // Polls every 10 ms. For example, a handler that exits after 200 ms gives about 20 rounds,
    // then its own result.
    while (exited.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        // Still running: xdg-open may wait for the application it started, which then has the target.
        if (std::chrono::steady_clock::now() >= giveUp)
            return true;
        // The windows keep painting; input waits until the opener has answered.
        if (paint)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The result of RunAsInvokingUser, as reported once the handler exited within the bound.
    return exited.get();
}

CQtDesktop::CQtDesktop(Launcher launcher) : m_launcher(std::move(launcher)) {}

MessageAnswer CQtDesktop::ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                                      MessageButtons buttons, MessageIcon icon, MessageAnswer defaultButton)
{
    QMessageBox box(IconOf(icon), caption, text, ButtonsOf(buttons), parent);
    // Paths and addresses in a box can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (defaultButton != MessageAnswer::Default)
        box.setDefaultButton(ButtonOf(defaultButton));
    // The entry lives on this stack frame and is listed only while exec runs, so CloseMessages
    // never sees an entry whose box is gone.
    OpenBox open{parent, &box};
    m_openBoxes.push_back(&open);
    const int button = box.exec();
    std::erase(m_openBoxes, &open);
    // A box that CloseMessages ended maps through -1, so it gets the close-box answer whatever
    // exec returned.
    return AnswerOf(open.ClosedByProgram ? -1 : button, buttons);
}

void CQtDesktop::CloseMessages(QWidget* parent)
{
    for (OpenBox* open : m_openBoxes) {
        // The flag is set before done(), and boxes already flagged are skipped, so each box is
        // ended only once even if CloseMessages runs again before exec returns.
        if (open->Parent == parent && !open->ClosedByProgram) {
            open->ClosedByProgram = true;
            open->Box->done(-1);
        }
    }
}

QString CQtDesktop::ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder)
{
    // An empty string means the dialog was cancelled; the same holds for the two file choosers
    // below.
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
}

QString CQtDesktop::ChooseOpenFile(QWidget* parent, const QString& title, const QString& startPath,
                                   const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, startPath, filter);
}

QString CQtDesktop::ChooseSaveFile(QWidget* parent, const QString& title, const QString& startPath,
                                   const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, startPath, filter);
}

QString CQtDesktop::HelpPagePath(const std::wstring& helpFile, const QString& topic)
{
    // Rejecting '/' and a leading '.' keeps the topic a plain name inside the stem folder, so
    // "../x" and "sub/x" are both refused. For example, "/opt/app/help.chm" with "intro.html"
    // gives "/opt/app/help/intro.html". completeBaseName strips only the last suffix, so
    // "help.en.chm" gives the folder "help.en".
    if (helpFile.empty() || topic.isEmpty() || topic.contains(QLatin1Char('/')) ||
        topic.startsWith(QLatin1Char('.')))
        return {};
    const QFileInfo file(QString::fromStdWString(helpFile));
    return file.path() + QLatin1Char('/') + file.completeBaseName() + QLatin1Char('/') + topic;
}

bool CQtDesktop::ShowHelpTopic(QWidget* parent, const std::wstring& helpFile, const QString& topic)
{
    const QString page = HelpPagePath(helpFile, topic);
    // A missing page and a refused topic get the same message; no launch is tried.
    if (page.isEmpty() || !QFileInfo(page).isFile()) {
        // Through the installed interface, so that a test's script answers it. The path the pages
        // would have is where the program was built or installed, nothing the user can act on.
        Desktop().ShowMessage(parent, LanguageText("cHelp"), LanguageText("cNoHelpPagesComeWithTheProgram"),
                              MessageButtons::Ok, MessageIcon::Information);
        return false;
    }
    // The page goes to the opener as a file URL, so spaces and other special characters in the
    // path are encoded.
    return Launch(parent, "xdg-open", QUrl::fromLocalFile(page).toString());
}

bool CQtDesktop::OpenFolder(QWidget* parent, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    return Launch(parent, "xdg-open", QUrl::fromLocalFile(folder).toString(),
                  SafeFormat(LanguageText("cTheDesktopCannotOpenTheFolder"), {folder}));
}

bool CQtDesktop::OpenUrl(QWidget* parent, const QString& url)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        address.host().isEmpty())
        return false;
    // FullyEncoded sends the address with every character the URL needs encoded, not in its
    // display form.
    return Launch(parent, "xdg-open", address.toString(QUrl::FullyEncoded));
}

bool CQtDesktop::SendMail(QWidget* parent, const QString& address, const QString& subject)
{
    if (address.isEmpty())
        return false;
    // Without a mail program the user writes the mail by hand, to the address and subject as they read.
    const QString byHand = LanguageText("cNoMailProgramCanBeOpenedFromHere") + QStringLiteral("\n\n") +
                           address + QStringLiteral("\n\n") + LanguageText("cSubject") + QLatin1Char(' ') +
                           subject;
    // xdg-email gets a mailto URL built from the address and subject. When it fails, the user sees
    // byHand instead of the raw URL.
    return Launch(parent, "xdg-email",
                  QString::fromStdString(MailtoUrl(address.toStdString(), subject.toStdString(), {})),
                  byHand);
}

std::optional<uint64_t> CQtDesktop::FreeSpace(const QString& folder)
{
    struct statvfs status
    {
    };
    // Zero-initialised, so a failed call leaves no stale fields; any error, like a missing folder,
    // gives nullopt.
    if (folder.isEmpty() || statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return std::nullopt;
    // Counts the blocks free to unprivileged users times the fragment size, in 64 bits. For
    // example, 1000 blocks of 4096 bytes give 4096000.
    return static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
}

bool CQtDesktop::Launch(QWidget* parent, const std::string& program, const QString& target,
                        const QString& shownInstead)
{
    // The target is passed as one argument to the program, not through a shell.
    if (m_launcher(program, {target.toStdString()}))
        return true;
    // No user to start the handler as (a root login), or the desktop could not open it: the user
    // opens it by hand.
    Desktop().ShowMessage(parent, QString(), shownInstead.isEmpty() ? target : shownInstead,
                          MessageButtons::Ok, MessageIcon::Information);
    // False means the user saw the message and must open the target by hand.
    return false;
}
