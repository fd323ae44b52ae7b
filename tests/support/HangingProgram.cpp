// A program that hangs on purpose, for the tests of what a hang's report shows. It writes a line to
// standard error and then one to the log file named by its first argument, and waits forever in
// two threads; with "--watched" a watchdog that allows no time at all ends it with its report.
#include "support/HangReport.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

namespace {

[[gnu::noinline]] void WaitForeverInTheMainThread()
{
    for (;;)
        pause();
}

[[gnu::noinline]] void WaitForeverInTheOtherThread()
{
    for (;;)
        sleep(3600);
}

} // namespace

int main(int argc, char** argv)
{
    std::thread other(WaitForeverInTheOtherThread);
    std::fprintf(stderr, "hanging program: waiting forever\n");
    if (argc > 1)
        std::ofstream(argv[1]) << "hanging program: the log's line\n";
    std::optional<ondrevo::test::CHangWatchdog> watchdog;
    if (argc > 2 && std::strcmp(argv[2], "--watched") == 0) {
        watchdog.emplace("hanging program", "the end of time", std::chrono::seconds(0), [] {
            return std::vector<ondrevo::test::ReportPart>{{"what the program knows", "its own words"}};
        });
    }
    WaitForeverInTheMainThread();
}
