// What a test prints when the program it waits for hangs: the program's log and standard error and
// where each of its threads stands, taken while it still runs; and the watchdog that ends a hung
// test process with the same report. The hanging program hangs on purpose.
#include "support/HangReport.h"
#include "support/ChildProgram.h"
#include "support/Files.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using ondrevo::test::FileBytes;

namespace {

// Far beyond what a report takes on a busy machine (the debugger's own bound is 300 s).
constexpr auto kHungTest = 420s;

class HangReportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = ondrevo::test::BuildScratchDir() / ("hang-report-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        if (m_child > 0)
            ondrevo::test::StopChild(m_child);
        fs::remove_all(m_dir);
    }

    void StartHangingProgram(const std::vector<std::string>& options)
    {
        std::vector<std::string> arguments = {ONDREVO_HANGING_PROGRAM, Log().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
        for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(sanitizer))
                environment.push_back(std::string(sanitizer) + "=" + value);
        }
        m_child = ondrevo::test::StartChild(arguments, environment, StandardError());
    }

    fs::path Log() const { return m_dir / "hanging.log"; }
    fs::path StandardError() const { return m_dir / "standard-error.txt"; }

    static void ExpectAll(const std::string& report, std::initializer_list<std::string> texts)
    {
        for (const std::string& text : texts)
            EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
    }

    fs::path m_dir;
    pid_t m_child = -1;
};

TEST_F(HangReportTest, AFailedWaitReportsTheLogStandardErrorAndEveryThread)
{
    StartHangingProgram({});
    ASSERT_TRUE(
        ondrevo::test::WaitUntil([&] { return FileBytes(Log()).find('\n') != std::string::npos; }, kHungTest))
        << "the hanging program did not start";
    EXPECT_FALSE(ondrevo::test::WaitUntil([] { return false; }, 0s));
    const std::string report =
        ondrevo::test::HangReport(m_child, {{"the program's log", FileBytes(Log())},
                                            {"its standard error", FileBytes(StandardError())}});
    ExpectAll(report, {"----- the program's log -----\nhanging program: the log's line\n",
                       "----- its standard error -----\nhanging program: waiting forever\n",
                       "----- the threads of process " + std::to_string(m_child) + " -----",
                       "WaitForeverInTheMainThread", "WaitForeverInTheOtherThread"});
    // The debugger let go of it: it still runs, and ends as usual.
    int status = 0;
    EXPECT_EQ(waitpid(m_child, &status, WNOHANG), 0);
}

TEST_F(HangReportTest, TheWatchdogEndsAHungProcessWithItsReport)
{
    StartHangingProgram({"--watched"});
    int status = 0;
    ASSERT_TRUE(
        ondrevo::test::WaitUntil([&] { return waitpid(m_child, &status, WNOHANG) == m_child; }, kHungTest))
        << FileBytes(StandardError());
    m_child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    ExpectAll(FileBytes(StandardError()), {"hanging program: stuck for 0 s waiting for the end of time\n",
                                           "----- what the program knows -----\nits own words\n",
                                           "WaitForeverInTheMainThread", "WaitForeverInTheOtherThread"});
}

} // namespace
