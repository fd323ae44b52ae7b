#include "ui/kits/Desktop.h"
#include "foundation/LanguageManager.h"
#include "ui/kits/QtDesktop.h"

#include "support/TestPaths.h"
#include "ui/ScriptedDesktop.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void LoadEnglish()
{
    if (theLanguageManager.GetLanguageCount() == 0)
        theLanguageManager.LoadDefaultLanguage();
}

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
    IDesktop* before = &Desktop();
    {
        CScriptedDesktop desktop;
        EXPECT_EQ(&Desktop(), &desktop);
        desktop.MessageAnswers = {MessageAnswer::No};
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

TEST(DesktopTest, HelpTopicsAreFilesInTheHelpFilesFolder)
{
    EXPECT_EQ(CQtDesktop::HelpPagePath(L"/opt/ondrevo/German.chm", "about.html"),
              "/opt/ondrevo/German/about.html");
    EXPECT_EQ(CQtDesktop::HelpPagePath(L"", "about.html"), "");
    EXPECT_EQ(CQtDesktop::HelpPagePath(L"/opt/ondrevo/German.chm", "../secret"), "");
}

TEST(DesktopTest, AMissingHelpPageGivesAMessageAndLaunchesNothing)
{
    LaunchRecord record;
    CQtDesktop qtDesktop(record.Launcher());
    CScriptedDesktop boxes;
    boxes.MessageAnswers = {MessageAnswer::Ok};
    EXPECT_FALSE(qtDesktop.ShowHelpTopic(nullptr, L"/nonexistent/English.chm", "about.html"));
    ASSERT_EQ(boxes.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_TRUE(boxes.Calls[0].Text.contains("/nonexistent/English/about.html"));
    EXPECT_TRUE(record.Launches.empty());
}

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

TEST(DesktopTest, ASuffixAddedToTheChosenNameIsAskedAboutAgain)
{
    LoadEnglish();
    const std::filesystem::path folder = ondrevo::test::BuildScratchDir() / "desktop-suffix";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "taken.img") << "keep";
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
        CScriptedDesktop desktop;
        desktop.PathAnswers.assign(c.chosen.begin(), c.chosen.end());
        desktop.MessageAnswers = c.answers;
        EXPECT_EQ(ChooseSaveFileWithSuffix(nullptr, "Save", base + "start", "All (*)", "img"), c.result);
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
        if (c.chosen.size() > 1)
            EXPECT_EQ(desktop.Calls.back().Text, c.asked.front());
    }
    EXPECT_EQ(std::filesystem::file_size(folder / "taken.img"), 4u);
    std::filesystem::remove_all(folder);
}

TEST(DesktopTest, FreeSpaceOfAFolder)
{
    CQtDesktop desktop;
    EXPECT_TRUE(desktop.FreeSpace("/tmp").has_value());
    EXPECT_FALSE(desktop.FreeSpace("/nonexistent/folder").has_value());
}

} // namespace
