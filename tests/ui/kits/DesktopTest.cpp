/*
 * Tests the desktop interface in two ways: the scripted desktop's installing, recording and
 * answering, and CQtDesktop with a launcher that records the program and its arguments instead of
 * starting it. When a launch fails or a help page is missing, CQtDesktop shows its box through the
 * installed Desktop(), so a CScriptedDesktop made in the same test catches it. The
 * InvokingUserLaunch fixture runs real launches of shell scripts put first on PATH. The last tests
 * cover the suffix the save chooser adds and free space.
 */
#include "ui/kits/Desktop.h"
#include "foundation/LanguageManager.h"
#include "ui/kits/QtDesktop.h"
#include "ui/kits/QtText.h"

#include "support/TestPaths.h"
#include "ui/NextModal.h"
#include "ui/ScriptedDesktop.h"
#include "ui/WindowPicture.h"

#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Loads the built-in texts only when no language is loaded yet, so each test may call it without
// loading them twice.
void LoadEnglish()
{
    if (theLanguageManager.GetLanguageCount() == 0)
        theLanguageManager.LoadDefaultLanguage();
}

// The launcher it hands out appends each program with its argument list and reports success. It
// captures this, so the record must be declared before the desktop that holds the launcher.
struct LaunchRecord
{
    std::vector<std::pair<std::string, std::vector<std::string>>> Launches;
    CQtDesktop::Launcher Launcher()
    {
        return [this](const std::string& program, const std::vector<std::string>& arguments) {
            Launches.emplace_back(program, arguments);
            return true;
        };
    }
};

TEST(DesktopTest, TheScriptedDesktopIsInstalledForItsLifetime)
{
    // Whatever was installed before is what the scripted desktop must restore on destruction.
    IDesktop* before = &Desktop();
    {
        CScriptedDesktop desktop;
        EXPECT_EQ(&Desktop(), &desktop);
        desktop.MessageAnswers = {MessageAnswer::No};
        // The answer No comes from the script, not from the box's own default.
        EXPECT_EQ(Desktop().ShowMessage(nullptr, "Warning", "Sure?", MessageButtons::YesNo),
                  MessageAnswer::No);
        desktop.PathAnswers = {"/tmp/out"};
        EXPECT_EQ(Desktop().ChooseFolder(nullptr, "Folder", "/tmp"), "/tmp/out");
        desktop.FreeSpaceAnswer = 4096;
        EXPECT_EQ(Desktop().FreeSpace("/tmp"), std::optional<uint64_t>(4096));
        ASSERT_EQ(desktop.Calls.size(), 3u);
        EXPECT_EQ(desktop.Calls[0].Text, "Sure?");
        EXPECT_EQ(desktop.Calls[0].Buttons, MessageButtons::YesNo);
        EXPECT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::ChooseFolder), 1);
    }
    EXPECT_EQ(&Desktop(), before);
}

// Only web addresses with a host reach the launcher, with the scheme matched regardless of case. A
// bare scheme, other schemes, text starting with dashes and the empty text are refused, so exactly
// the two accepted calls are recorded.
TEST(DesktopTest, OnlyWebAddressesAreOpened)
{
    LaunchRecord record;
    CQtDesktop desktop(record.Launcher());
    EXPECT_TRUE(desktop.OpenUrl(nullptr, "https://example.org/a?b=c"));
    EXPECT_TRUE(desktop.OpenUrl(nullptr, "HTTP://example.org"));
    for (const char* refused :
         {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "--help", "https://", ""})
        EXPECT_FALSE(desktop.OpenUrl(nullptr, refused)) << refused;
    ASSERT_EQ(record.Launches.size(), 2u);
    EXPECT_EQ(record.Launches[0].first, "xdg-open");
    EXPECT_EQ(record.Launches[0].second, std::vector<std::string>{"https://example.org/a?b=c"});
}

// The folder arrives as one file URL with its spaces and shell characters unchanged. The mail
// subject is percent-encoded, with a space as %20 and an ampersand as %26.
TEST(DesktopTest, FoldersAndMailGoToTheirHandlersAsOneArgument)
{
    LaunchRecord record;
    CQtDesktop desktop(record.Launcher());
    EXPECT_TRUE(desktop.OpenFolder(nullptr, "/tmp/a folder; rm -rf ~"));
    EXPECT_TRUE(desktop.SendMail(nullptr, "support@example.org", "Ondrevo & you"));
    ASSERT_EQ(record.Launches.size(), 2u);
    EXPECT_EQ(record.Launches[0].second, std::vector<std::string>{"file:///tmp/a folder; rm -rf ~"});
    EXPECT_EQ(record.Launches[1].first, "xdg-email");
    EXPECT_EQ(record.Launches[1].second,
              std::vector<std::string>{"mailto:support@example.org?subject=Ondrevo%20%26%20you"});
}

// The help file's name without its extension becomes a folder beside it, and the topic a file in
// that folder. An empty help file or a topic climbing with ".." gives an empty path.
TEST(DesktopTest, HelpTopicsAreFilesInTheHelpFilesFolder)
{
    EXPECT_EQ(CQtDesktop::HelpPagePath(L"/opt/ondrevo/German.chm", "about.html"),
              "/opt/ondrevo/German/about.html");
    EXPECT_EQ(CQtDesktop::HelpPagePath(L"", "about.html"), "");
    EXPECT_EQ(CQtDesktop::HelpPagePath(L"/opt/ondrevo/German.chm", "../secret"), "");
}

// The missing page is reported through the installed interface, so the scripted boxes see the
// message.
TEST(DesktopTest, AMissingHelpPageGivesAMessageAndLaunchesNothing)
{
    LoadEnglish();
    LaunchRecord record;
    CQtDesktop qtDesktop(record.Launcher());
    CScriptedDesktop boxes;
    boxes.MessageAnswers = {MessageAnswer::Ok};
    EXPECT_FALSE(qtDesktop.ShowHelpTopic(nullptr, L"/nonexistent/English.chm", "about.html"));
    ASSERT_EQ(boxes.CountOf(CScriptedDesktop::CallKind::Message), 1);
    // Said plainly, without the folder the program was built or installed in.
    EXPECT_EQ(boxes.Calls[0].Text, LanguageText("cNoHelpPagesComeWithTheProgram"));
    EXPECT_FALSE(boxes.Calls[0].Text.contains("/nonexistent"));
    EXPECT_TRUE(record.Launches.empty());
}

// A launcher that always fails makes CQtDesktop explain in a box instead. For a folder the box
// gives a sentence plus the path; for an address, only the address itself.
TEST(DesktopTest, WithoutAUserToLaunchAsTheTargetIsShown)
{
    LoadEnglish();
    CQtDesktop qtDesktop([](const std::string&, const std::vector<std::string>&) { return false; });
    CScriptedDesktop boxes;
    boxes.MessageAnswers = {MessageAnswer::Ok, MessageAnswer::Ok};
    // A folder is named as the path a file manager takes, saying why it did not open.
    EXPECT_FALSE(qtDesktop.OpenFolder(nullptr, "/tmp/my results"));
    EXPECT_FALSE(qtDesktop.OpenUrl(nullptr, "https://example.org/"));
    ASSERT_EQ(boxes.Calls.size(), 2u);
    EXPECT_EQ(boxes.Calls[0].Text,
              "The folder cannot be opened from here. Please open it in a file manager: /tmp/my results");
    EXPECT_EQ(boxes.Calls[1].Text, "https://example.org/");
}

// The fallback puts the address and the subject on lines of their own, separated by blank lines.
TEST(DesktopTest, WithoutAMailProgramTheAddressAndSubjectAreShownAsText)
{
    LoadEnglish();
    CQtDesktop qtDesktop([](const std::string&, const std::vector<std::string>&) { return false; });
    CScriptedDesktop boxes;
    boxes.MessageAnswers = {MessageAnswer::Ok};
    EXPECT_FALSE(
        qtDesktop.SendMail(nullptr, "support@example.org", "Ondrevo 3.0 [Dec 14 2026] / Found a bug: "));
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text.toStdString(),
              "No mail program can be opened from here. Please write a mail to this address:\n\n"
              "support@example.org\n\nSubject: Ondrevo 3.0 [Dec 14 2026] / Found a bug: ");
}

// Uses real message boxes: the callback runs inside the box's own event loop while SendMail waits.
// The label is found by the object name Qt gives it.
TEST(DesktopTest, BoxTextsCanBeSelectedAndTheProgramClosesItsOwnBoxes)
{
    LoadEnglish();
    CQtDesktop desktop([](const std::string&, const std::vector<std::string>&) { return false; });
    QWidget window;
    QWidget other;
    window.show();
    bool seen = false;
    // An ASSERT here ends only this callback, not the test; seen shows whether the box appeared at
    // all.
    OnNextModal([&](QWidget& modal) {
        seen = true;
        const auto* label = modal.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        EXPECT_FALSE(SaveWindowPicture(modal, "desktop-mail-by-hand").empty());
        // The box is the installed interface's (the program's own here).
        Desktop().CloseMessages(&other);
        EXPECT_TRUE(modal.isVisible()) << "another window's close leaves this box open";
        Desktop().CloseMessages(&window);
        EXPECT_FALSE(modal.isVisible());
    });
    // No mail program: the box names the address.
    EXPECT_FALSE(
        desktop.SendMail(&window, "support@example.org", "Ondrevo 3.0 [Dec 14 2026] / Found a bug: "));
    EXPECT_TRUE(seen);

    // Closing a Yes/No box by the program answers No, even though Yes is the default button.
    OnNextModal([&](QWidget&) { desktop.CloseMessages(&window); });
    EXPECT_EQ(desktop.ShowMessage(&window, "Warning", "Stop the search?", MessageButtons::YesNo,
                                  MessageIcon::Warning, MessageAnswer::Yes),
              MessageAnswer::No);
}

// The desktop's opener as the user who started the program: a root test run takes the "nobody"
// account as that user, as sudo would name it.
class InvokingUserLaunch : public testing::Test
{
protected:
    // As root, SUDO_UID and SUDO_GID name the "nobody" account. The scripts folder is then made
    // 0755 under /tmp and put first on PATH, so that account finds the scripts before any program
    // of the same name.
    void SetUp() override
    {
        LoadEnglish();
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (nobody == nullptr)
                GTEST_SKIP() << "no \"nobody\" account to run the opener as";
            Keep("SUDO_UID", std::to_string(nobody->pw_uid));
            Keep("SUDO_GID", std::to_string(nobody->pw_gid));
        }
        // Under /tmp, so the opener's user can reach the scripts.
        char folder[] = "/tmp/ondrevo-openers-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        chmod(folder, 0755);
        const char* path = std::getenv("PATH");
        Keep("PATH", m_folder.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    }
    // Puts back every kept variable, unsetting those that were unset. When mkdtemp failed,
    // m_folder is empty and nothing is removed.
    void TearDown() override
    {
        for (auto& [name, value] : m_kept)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    // A script named program in the folder first on PATH.
    void Opener(const std::string& program, const std::string& body)
    {
        const std::filesystem::path script = m_folder / program;
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        chmod(script.c_str(), 0755);
    }

    std::filesystem::path m_folder;

private:
    // Records the old value, or nullopt when unset, before overwriting it, so TearDown can restore
    // it.
    void Keep(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        m_kept.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_kept;
};

// Exit 0 counts as launched; a nonzero exit or a missing program does not.
TEST_F(InvokingUserLaunch, TheOpenersExitDecides)
{
    const std::string signal = (m_folder / "let-go").string();
    Opener("opener-ok", "exit 0");
    Opener("opener-fails", "exit 4");
    // Still running when the wait ends, as xdg-open does that waits for the application it started.
    Opener("opener-stays", "for i in $(seq 600); do [ -e \"$1\" ] && exit 4; sleep 0.05; done");
    struct Case
    {
        const char* program;
        bool launched;
    };
    for (const Case& c :
         {Case{"opener-ok", true}, Case{"opener-fails", false}, Case{"no-such-opener", false}}) {
        EXPECT_EQ(CQtDesktop::LaunchAsInvokingUser(c.program, {"file:///tmp"}, std::chrono::seconds(60)),
                  c.launched)
            << c.program;
    }
    // An opener still running when the 100 ms bound ends counts as launched. The file must not
    // exist yet, which shows the script was still waiting.
    EXPECT_TRUE(CQtDesktop::LaunchAsInvokingUser("opener-stays", {signal}, std::chrono::milliseconds(100)));
    EXPECT_FALSE(std::filesystem::exists(signal)) << "the launch returned before the opener ended";
    // Creating the file lets the script exit now instead of running out its loop.
    std::ofstream(signal).flush();
}

// The default launcher finds the failing xdg-open script first on PATH and falls back to the
// message.
TEST_F(InvokingUserLaunch, AFolderTheDesktopCannotOpenIsNamedInAMessage)
{
    Opener("xdg-open", "exit 4");
    CQtDesktop qtDesktop;
    CScriptedDesktop boxes;
    boxes.MessageAnswers = {MessageAnswer::Ok};
    EXPECT_FALSE(qtDesktop.OpenFolder(nullptr, "/tmp/my results"));
    ASSERT_EQ(boxes.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_EQ(boxes.Calls[0].Text,
              "The folder cannot be opened from here. Please open it in a file manager: /tmp/my results");
}

// ChooseSaveFileWithSuffix adds ".img" when it is missing. If the name with the suffix exists, it
// asks Yes/No: Yes keeps the name, and No reopens the chooser. A name already ending in ".img" is
// not asked about again, and an empty choice ends with an empty result.
TEST(DesktopTest, ASuffixAddedToTheChosenNameIsAskedAboutAgain)
{
    LoadEnglish();
    const std::filesystem::path folder = ondrevo::test::BuildScratchDir() / "desktop-suffix";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "taken.img") << "keep";
    // A link to a missing target still counts as an existing name and is asked about.
    std::filesystem::create_symlink(folder / "nowhere", folder / "link.img");
    const QString base = QString::fromStdString(folder.string()) + "/";
    struct Case
    {
        QStringList chosen;
        std::deque<MessageAnswer> answers;
        QString result;
        QStringList asked; // the names the user was asked to replace
    };
    const Case cases[] = {
        {{base + "new"}, {}, base + "new.img", {}},
        {{base + "taken.img"}, {}, base + "taken.img", {}}, // the chooser asked about this one
        {{base + "taken"}, {MessageAnswer::Yes}, base + "taken.img", {base + "taken.img"}},
        {{base + "taken", base + "other"}, {MessageAnswer::No}, base + "other.img", {base + "taken.img"}},
        {{base + "link", ""}, {MessageAnswer::No}, "", {base + "link.img"}},
        {{""}, {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.join(", ").toStdString());
        // A fresh scripted desktop per case, so no answers or calls carry over between cases.
        CScriptedDesktop desktop;
        desktop.PathAnswers.assign(c.chosen.begin(), c.chosen.end());
        desktop.MessageAnswers = c.answers;
        EXPECT_EQ(ChooseSaveFileWithSuffix(nullptr, "Save", base + "start", "All (*)", "img"), c.result);
        // Every scripted path was used, so the chooser opened exactly once per chosen name.
        EXPECT_TRUE(desktop.PathAnswers.empty());
        QStringList asked;
        for (const CScriptedDesktop::Call& call : desktop.Calls) {
            if (call.Kind == CScriptedDesktop::CallKind::Message) {
                EXPECT_EQ(call.Buttons, MessageButtons::YesNo);
                asked.push_back(call.Text);
            }
        }
        QStringList expected;
        for (const QString& name : c.asked)
            expected.push_back(name + " already exists. Do you want to replace it?");
        EXPECT_EQ(asked, expected);
        // After a No the chooser opens again on the name it was asked about.
        if (c.chosen.size() > 1) {
            // The reopened chooser is the last call, and its start path (Text) is the name just
            // refused.
            EXPECT_EQ(desktop.Calls.back().Text, c.asked.front());
        }
    }
    // The four bytes written at the start remain, so choosing a name never writes the file.
    EXPECT_EQ(std::filesystem::file_size(folder / "taken.img"), 4u);
    std::filesystem::remove_all(folder);
}

// An existing folder reports a free-space value; a missing folder reports none.
TEST(DesktopTest, FreeSpaceOfAFolder)
{
    CQtDesktop desktop;
    EXPECT_TRUE(desktop.FreeSpace("/tmp").has_value());
    EXPECT_FALSE(desktop.FreeSpace("/nonexistent/folder").has_value());
}

} // namespace
