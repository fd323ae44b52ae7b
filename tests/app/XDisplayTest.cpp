#include "support/ExternalTool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Starts a program without a shell, its standard error into a file; returns its process id.
pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const fs::path& errorFile, int keepFd = -1)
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
        const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(error, 2);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd)
                close(fd);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Stop(pid_t child)
{
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace

// The program on a real X server (Xvfb): the main window opens and Qt has nothing to warn about
// (platform plugin, fonts, icons, runtime folder).
TEST(XDisplayTest, TheMainWindowOpensOnXWithoutAWarning)
{
    if (!ondrevo::test::ToolAvailable("Xvfb") || !ondrevo::test::ToolAvailable("xwininfo"))
        GTEST_SKIP() << "Xvfb and xwininfo are needed";
    char pattern[] = "/tmp/ondrevo-xdisplay-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path program = ONDREVO_PROGRAM;

    int displayPipe[2];
    ASSERT_EQ(pipe(displayPipe), 0);
    const pid_t server = Start({"/usr/bin/Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
                                "1280x1024x24", "-nolisten", "tcp"},
                               {"PATH=/usr/bin:/bin"}, root / "xvfb.log", displayPipe[1]);
    close(displayPipe[1]);
    std::string number;
    char c;
    while (read(displayPipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(displayPipe[0]);
    ASSERT_FALSE(number.empty()) << ReadText(root / "xvfb.log");
    const std::string display = ":" + number;

    std::vector<std::string> environment = {
        "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",   "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",       "HOME=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string()};
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        environment.push_back(std::string("ASAN_OPTIONS=") + asan);
    const pid_t window = Start({program.string()}, environment, root / "program.log");

    bool opened = false;
    for (auto waited = 0ms; waited < 30s && !opened; waited += 200ms) {
        std::this_thread::sleep_for(200ms);
        const std::optional<std::string> tree =
            ondrevo::test::RunTool({"xwininfo", "-display", display, "-root", "-tree"});
        opened = tree && tree->find("\"Ondrevo\"") != std::string::npos;
    }
    // Let it paint a while before looking at what it said.
    std::this_thread::sleep_for(1s);
    Stop(window);
    Stop(server);
    const std::string said = ReadText(root / "program.log");
    fs::remove_all(root);
    EXPECT_TRUE(opened);
    EXPECT_EQ(said, "");
}
