#pragma once

// What a test prints when a program did not do in time what it waited for: the program's log and
// standard error, what the display shows, and where each of its threads stands, taken while it
// still runs and before the test tears anything down.
//
//   if (!ondrevo::test::WaitUntil([&] { return WindowShown(); }, kBound))
//       FAIL() << "no window\n" << ondrevo::test::HangReport(pid, {{"log", FileBytes(log)}});

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ondrevo::test {

// A heading and the text under it.
struct ReportPart
{
    std::string Heading;
    std::string Text;
};

// The backtraces of every thread of the running process (gdb, else eu-stack), or why there are none.
std::string ThreadBacktraces(pid_t process);

// The parts under their headings, then the backtraces of the process's threads (none for a process
// id of 0 or less: one that has ended).
std::string HangReport(pid_t process, const std::vector<ReportPart>& parts);

// Checks the condition until it holds or the bound has passed on the wall clock: a check itself may
// take long on a busy machine, so the pauses between checks do not measure the wait. True when the
// condition held.
template <typename Condition>
[[nodiscard]] bool WaitUntil(Condition condition, std::chrono::steady_clock::duration bound,
                             std::chrono::milliseconds pause = std::chrono::milliseconds(200))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    }
    return true;
}

// Ends this process with a report on standard error once no step is made for the bound, also when
// the thread that makes the steps is the one that hangs (a window test's event loop). The report
// names the step awaited and what Note last said, gives the parts the function makes at that time,
// and the backtraces of this process's threads.
class CHangWatchdog
{
public:
    CHangWatchdog(std::string name, std::string firstAwaited, std::chrono::steady_clock::duration bound,
                  std::function<std::vector<ReportPart>()> parts);
    ~CHangWatchdog();
    CHangWatchdog(const CHangWatchdog&) = delete;
    CHangWatchdog& operator=(const CHangWatchdog&) = delete;

    // A step was made; the next awaited is named.
    void Stepped(const std::string& awaited);
    // What the waiting thread sees now (what window is on top), for the report.
    void Note(const std::string& state);

private:
    void Watch();

    const std::string m_name;
    const std::chrono::steady_clock::duration m_bound;
    const std::function<std::vector<ReportPart>()> m_parts;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ending = false;
    std::chrono::steady_clock::time_point m_lastStep;
    std::string m_awaited;
    std::string m_state;
    std::thread m_thread;
};

} // namespace ondrevo::test
