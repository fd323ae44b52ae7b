#include "app/OVQApp.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "support/ChildProgram.h"
#include "support/ExternalTool.h"
#include "support/Files.h"
#include "support/HangReport.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using ondrevo::test::FileBytes;
using ondrevo::test::StartChild;
using ondrevo::test::StopChild;

namespace {

// A private X server (Xvfb) and a copy of the program with its languages that any user may run.
class XDisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ondrevo::test::ToolAvailable("Xvfb") || !ondrevo::test::ToolAvailable("xwininfo"))
            GTEST_SKIP() << "Xvfb and xwininfo are needed";
        m_root = ondrevo::test::NewTempDir("ondrevo-xdisplay");
        ASSERT_FALSE(m_root.empty());
        const fs::path built = ONDREVO_PROGRAM;
        for (const char* file : {"ondrevo", "Languages.xml", "English.xml"})
            fs::copy_file(built.parent_path() / file, m_root / file);

        // A server starting beside this one (tests run in parallel) replaces and then removes the
        // socket file in /tmp/.X11-unix of each display number it tries. So this server asks for a
        // cookie that every client here is given: without one, a client of another user is let in
        // only through that file; with one, every client comes in through the abstract socket,
        // which no other server can take. And it never resets when its last client leaves: a reset
        // that finds the file gone remakes its listeners and leaves the next client unanswered.
        WriteCookieFile(Cookies());
        ASSERT_EQ(setenv("XAUTHORITY", Cookies().c_str(), 1), 0);
        int displayPipe[2];
        ASSERT_EQ(pipe(displayPipe), 0);
        m_server = StartChild({"/usr/bin/Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-auth",
                               Cookies().string(), "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                              {"PATH=/usr/bin:/bin"}, m_root / "xvfb.log", displayPipe[1]);
        close(displayPipe[1]);
        std::string number;
        char c;
        while (read(displayPipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(displayPipe[0]);
        ASSERT_FALSE(number.empty()) << FileBytes(m_root / "xvfb.log");
        m_display = ":" + number;
        // A server that has just said its number may still refuse a connection for a moment while
        // other servers start beside it (seen with several test runs at once): the program is
        // started on a display that answers.
        ASSERT_TRUE(ondrevo::test::WaitUntil(
            [&] {
                return ondrevo::test::RunTool({"xwininfo", "-display", m_display, "-root"}).has_value();
            },
            kHungProgram))
            << "the display " << m_display << " does not answer\n"
            << FileBytes(m_root / "xvfb.log");
    }

    void TearDown() override
    {
        if (m_program > 0)
            StopChild(m_program);
        if (m_server > 0)
            StopChild(m_server);
        if (!m_root.empty())
            fs::remove_all(m_root);
    }

    // Starts the program on the private display, or on the display named.
    void StartProgram(bool asNobody, const std::string& display = {})
    {
        // A cache folder the program's user may write: without one, fontconfig complains on
        // standard error whenever the system's font cache is being refreshed.
        const fs::path cache = m_root / (asNobody ? "nobody-cache" : "cache");
        fs::create_directories(cache);
        if (asNobody) {
            ASSERT_EQ(chown(cache.c_str(), 65534, 65534), 0);
        }
        std::vector<std::string> environment = {"DISPLAY=" + (display.empty() ? m_display : display),
                                                "XAUTHORITY=" + Cookies().string(),
                                                "QT_QPA_PLATFORM=xcb",
                                                "PATH=/usr/bin:/bin",
                                                "LANG=C.UTF-8",
                                                "HOME=" + m_root.string(),
                                                "XDG_CONFIG_HOME=" + (m_root / "config").string(),
                                                "XDG_CACHE_HOME=" + cache.string()};
        for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(sanitizer))
                environment.push_back(std::string(sanitizer) + "=" + value);
        }
        // What libdbus keeps for the life of the process on a real display is not a leak of ours.
        std::string leaks = "LSAN_OPTIONS=print_suppressions=0:suppressions=" ONDREVO_LSAN_SUPPRESSIONS;
        if (const char* value = std::getenv("LSAN_OPTIONS"))
            leaks += std::string(":") + value;
        environment.push_back(leaks);
        // The program keeps its log with its debug lines, for the report on a failed wait.
        CRegistrySettings settings(m_root / "config" / "Kelvarn" / "Ondrevo.xml");
        settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
        settings.SetDword(L"Options\\Preferences\\Log File", L"Mode", uint32_t{LogMode::OverwriteDebug},
                          true);
        settings.SetString(L"Options\\Preferences\\Log File", L"Name", ProgramLog().wstring(), true);
        m_program = StartChild({(m_root / "ondrevo").string()}, environment, StandardError(), -1, asNobody);
    }

    fs::path Cookies() const { return m_root / "xauthority"; }

    // One random MIT-MAGIC-COOKIE-1 for any display (family and address left wild), readable by
    // the other user the program may run as.
    static void WriteCookieFile(const fs::path& path)
    {
        std::string entry;
        auto field = [&entry](const std::string& bytes) {
            entry += static_cast<char>(bytes.size() >> 8);
            entry += static_cast<char>(bytes.size() & 0xFF);
            entry += bytes;
        };
        entry += "\xFF\xFF";
        field("");
        field("");
        field("MIT-MAGIC-COOKIE-1");
        std::random_device random;
        std::string cookie;
        for (int i = 0; i < 16; ++i)
            cookie += static_cast<char>(random() & 0xFF);
        field(cookie);
        std::ofstream(path, std::ios::binary) << entry;
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
    }

    fs::path ProgramLog() const { return m_root / "ondrevo.log"; }
    fs::path StandardError() const { return m_root / "standard-error.txt"; }

    // What explains a wait that failed: the program's log and standard error, the windows on the
    // display and where each of the program's threads stands (or how it ended), taken before the
    // tear-down stops it and removes its files.
    std::string Report()
    {
        std::vector<ondrevo::test::ReportPart> parts = {
            {"the program's log", FileBytes(ProgramLog())},
            {"the program's standard error", FileBytes(StandardError())},
            {"the windows on the display (xwininfo -root -tree)",
             ondrevo::test::RunTool({"xwininfo", "-display", m_display, "-root", "-tree"})
                 .value_or("(xwininfo failed)")},
            {"the X server's log", FileBytes(m_root / "xvfb.log")}};
        if (m_program > 0 && !Ended())
            return ondrevo::test::HangReport(m_program, parts);
        parts.push_back({"the program", "ended with status " + std::to_string(m_status)});
        return ondrevo::test::HangReport(-1, parts);
    }

    // Whether the program has ended; its status is then kept.
    bool Ended()
    {
        int status = 0;
        if (m_program <= 0 || waitpid(m_program, &status, WNOHANG) != m_program)
            return m_program <= 0;
        m_program = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    testing::AssertionResult Waited(bool held, const std::string& what)
    {
        if (held)
            return testing::AssertionSuccess();
        if (Ended())
            return testing::AssertionFailure() << "the program ended while waiting for " << what << "\n"
                                               << Report();
        return testing::AssertionFailure() << "waited " << kHungProgram.count() << " s for " << what << "\n"
                                           << Report();
    }

    // The id of the shown top-level window of that title; 0 when there is none. A window that exists
    // but is not mapped (made and titled but not yet shown, or hidden) does not count: a close sent
    // to it would be lost.
    uint32_t WindowOf(const std::string& title)
    {
        const std::optional<std::string> tree =
            ondrevo::test::RunTool({"xwininfo", "-display", m_display, "-root", "-tree"});
        if (!tree)
            return 0;
        for (size_t at = tree->find("\"" + title + "\""); at != std::string::npos;
             at = tree->find("\"" + title + "\"", at + 1)) {
            const size_t line = tree->rfind('\n', at);
            const auto window = static_cast<uint32_t>(
                std::strtoul(tree->c_str() + (line == std::string::npos ? 0 : line + 1), nullptr, 16));
            const std::optional<std::string> state =
                ondrevo::test::RunTool({"xwininfo", "-display", m_display, "-id", std::to_string(window)});
            if (state && state->find("IsViewable") != std::string::npos)
                return window;
        }
        return 0;
    }

    // The bound of the waits below only ends a hung program: a busy machine starts it slowly. It is
    // wall-clock time: each check runs xwininfo, which takes long on a busy machine too.
    static constexpr auto kHungProgram = 120s;

    // Waits for a top-level window of that title to be shown; a program that ended shows none, and
    // the wait ends with it.
    testing::AssertionResult WaitForWindow(const std::string& title)
    {
        bool shown = false;
        (void)ondrevo::test::WaitUntil(
            [&] {
                shown = WindowOf(title) != 0;
                return shown || Ended();
            },
            kHungProgram);
        return Waited(shown, "the window \"" + title + "\"");
    }

    testing::AssertionResult WaitForWindowGone(const std::string& title)
    {
        return Waited(ondrevo::test::WaitUntil([&] { return WindowOf(title) == 0; }, kHungProgram),
                      "the window \"" + title + "\" to go");
    }

    // Asks the window to close as a window manager does when its close button is pressed.
    void CloseWindow(const std::string& title)
    {
        const uint32_t window = WindowOf(title);
        ASSERT_NE(window, 0u) << title << "\n" << Report();
        xcb_connection_t* connection = xcb_connect(m_display.c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        auto atom = [connection](const char* name) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
            const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
            std::free(reply);
            return value;
        };
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        // A round trip before hanging up: a busy server may see the hang-up before it has read the
        // request, and drop it.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        xcb_disconnect(connection);
    }

    // Waits for the program to end by itself with that status.
    testing::AssertionResult EndsWithStatus(int expected)
    {
        if (!ondrevo::test::WaitUntil([&] { return Ended(); }, kHungProgram))
            return Waited(false, "the program to end");
        if (m_status != expected)
            return testing::AssertionFailure() << "the program ended with status " << m_status << "\n"
                                               << Report();
        return testing::AssertionSuccess();
    }

    // What the program wrote to standard error (its own words, Qt's warnings and the sanitizers'
    // reports) once it is stopped, without what fontconfig says about the machine's font caches.
    std::string ProgramSaid()
    {
        if (m_program > 0)
            StopChild(m_program);
        m_program = -1;
        std::istringstream all(FileBytes(StandardError()));
        std::string said;
        for (std::string line; std::getline(all, line);) {
            if (line.rfind("Fontconfig ", 0) != 0)
                said += line + "\n";
        }
        return said;
    }

    fs::path m_root;
    std::string m_display;
    pid_t m_server = -1;
    pid_t m_program = -1;
    int m_status = -1;
};

} // namespace

// The main window opens and Qt has nothing to warn about (platform plugin, fonts, icons, runtime
// folder).
TEST_F(XDisplayTest, TheMainWindowOpensWithoutAWarning)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the program needs the rights to read disks";
    StartProgram(false);
    EXPECT_TRUE(WaitForWindow("Ondrevo"));
    EXPECT_TRUE(WaitForWindow("Deleted Files Search Wizard"));
    // A negative check: warnings from the first paints come after the windows are shown.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(ProgramSaid(), "");
}

// The program as a user starts it: the main window with the search wizard over it; closing the
// wizard and then the main window ends the program with status 0 and without a word on standard
// error (the sanitizers' reports go there too).
TEST_F(XDisplayTest, TheWizardAndTheMainWindowCloseAndTheProgramEndsCleanly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the program needs the rights to read disks";
    StartProgram(false);
    ASSERT_TRUE(WaitForWindow("Ondrevo"));
    ASSERT_TRUE(WaitForWindow("Deleted Files Search Wizard"));
    CloseWindow("Deleted Files Search Wizard");
    ASSERT_TRUE(WaitForWindowGone("Deleted Files Search Wizard"));
    CloseWindow("Ondrevo");
    EXPECT_TRUE(EndsWithStatus(0));
    EXPECT_EQ(ProgramSaid(), "");
}

// Without the rights to read disks the refusal is a message box, and the main window never opens:
// the start shows the box before it makes the main window, so the box alone is on the display.
TEST_F(XDisplayTest, WithoutRightsTheRefusalIsABox)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    StartProgram(true);
    EXPECT_TRUE(WaitForWindow(COVQApp::kRightsCaption));
    const std::optional<std::string> tree =
        ondrevo::test::RunTool({"xwininfo", "-display", m_display, "-root", "-tree"});
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->find("\"Ondrevo\""), std::string::npos);
    EXPECT_EQ(ProgramSaid(), "");
}

// A display that does not answer: a line names it, Qt's own words under it say why, and the program
// ends with status 2.
TEST_F(XDisplayTest, ADisplayThatCannotBeOpenedIsNamedWithWhy)
{
    StartProgram(false, ":65000");
    EXPECT_TRUE(EndsWithStatus(2));
    const std::string said = ProgramSaid();
    EXPECT_EQ(said.rfind("ondrevo: the display cannot be opened (:65000).\n", 0), 0u) << said;
    EXPECT_NE(said.find("could not connect to display :65000"), std::string::npos) << said;
}
