#include "app/OVQApp.h"
#include "support/ExternalTool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts a program without a shell, its standard error into a file, as the user 65534 when asked;
// returns its process id.
pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const fs::path& errorFile, int keepFd = -1, bool asNobody = false)
{
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = environment;
    std::vector<char*> argv;
    for (std::string& argument : argumentTexts)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environmentTexts)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(error, 2);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd)
                close(fd);
        }
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(120);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

void Stop(pid_t child)
{
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
}

// A private X server (Xvfb) and a copy of the program with its languages that any user may run.
class XDisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ondrevo::test::ToolAvailable("Xvfb") || !ondrevo::test::ToolAvailable("xwininfo"))
            GTEST_SKIP() << "Xvfb and xwininfo are needed";
        char pattern[] = "/tmp/ondrevo-xdisplay-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        chmod(m_root.c_str(), 0755);
        const fs::path built = ONDREVO_PROGRAM;
        for (const char* file : {"ondrevo", "Languages.xml", "English.xml"})
            fs::copy_file(built.parent_path() / file, m_root / file);

        int displayPipe[2];
        ASSERT_EQ(pipe(displayPipe), 0);
        m_server = Start({"/usr/bin/Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
                          "1280x1024x24", "-nolisten", "tcp"},
                         {"PATH=/usr/bin:/bin"}, m_root / "xvfb.log", displayPipe[1]);
        close(displayPipe[1]);
        std::string number;
        char c;
        while (read(displayPipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(displayPipe[0]);
        ASSERT_FALSE(number.empty()) << ReadText(m_root / "xvfb.log");
        m_display = ":" + number;
    }

    void TearDown() override
    {
        if (m_program > 0)
            Stop(m_program);
        if (m_server > 0)
            Stop(m_server);
        if (!m_root.empty())
            fs::remove_all(m_root);
    }

    void StartProgram(bool asNobody)
    {
        std::vector<std::string> environment = {
            "DISPLAY=" + m_display,    "QT_QPA_PLATFORM=xcb",
            "PATH=/usr/bin:/bin",      "LANG=C.UTF-8",
            "HOME=" + m_root.string(), "XDG_CONFIG_HOME=" + (m_root / "config").string()};
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            environment.push_back(std::string("ASAN_OPTIONS=") + asan);
        m_program = Start({(m_root / "ondrevo").string()}, environment, m_root / "program.log", -1, asNobody);
    }

    // Waits for a top-level window of that title; lets it paint a while after.
    bool WaitForWindow(const std::string& title)
    {
        for (auto waited = 0ms; waited < 30s; waited += 200ms) {
            std::this_thread::sleep_for(200ms);
            const std::optional<std::string> tree =
                ondrevo::test::RunTool({"xwininfo", "-display", m_display, "-root", "-tree"});
            if (tree && tree->find("\"" + title + "\"") != std::string::npos) {
                std::this_thread::sleep_for(1s);
                return true;
            }
        }
        return false;
    }

    std::string ProgramSaid()
    {
        Stop(m_program);
        m_program = -1;
        return ReadText(m_root / "program.log");
    }

    fs::path m_root;
    std::string m_display;
    pid_t m_server = -1;
    pid_t m_program = -1;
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
    EXPECT_EQ(ProgramSaid(), "");
}

// Without the rights to read disks the refusal is a message box, and the main window never opens.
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
