/*
 * Builds the text printed when a test hangs: the caller's labelled parts, then backtraces of every
 * thread of a process, taken by gdb or else eu-stack under an outer time limit. CHangWatchdog runs
 * one thread in Watch that sleeps on m_changed until the bound has passed since the last Stepped.
 * If that happens, it prints a heading and HangReport for its own process and ends the process
 * with status 3. Stepped and Note change m_lastStep, m_awaited and m_state under m_lock, and the
 * destructor sets m_ending and wakes the thread before joining it.
 */
#include "support/HangReport.h"

#include "support/ExternalTool.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace ondrevo::test {

namespace {

// A bound of the tool's own: a debugger that cannot attach, or hangs itself, does not take the
// report with it. Reading a large program's symbols on a busy machine takes a minute.
std::optional<std::string> RunBounded(std::vector<std::string> arguments)
{
    // timeout sends its signal after 300 s and a kill 10 s after that, so a debugger that will not
    // stop still returns control here.
    arguments.insert(arguments.begin(), {"timeout", "-k", "10", "300"});
    return RunTool(arguments);
}

} // namespace

std::string ThreadBacktraces(pid_t process)
{
    const std::string id = std::to_string(process);
    // gdb output counts only when it holds a "Thread " heading; other output falls through to
    // eu-stack.
    if (const auto gdb = RunBounded({"gdb", "-batch", "-nx", "-p", id, "-ex", "thread apply all bt"});
        gdb && gdb->find("Thread ") != std::string::npos)
        return *gdb;
    if (const auto stack = RunBounded({"eu-stack", "-p", id}))
        return *stack;
    return "(no backtraces: neither gdb nor eu-stack could attach to process " + id + ")\n";
}

std::string HangReport(pid_t process, const std::vector<ReportPart>& parts)
{
    std::string report;
    for (const ReportPart& part : parts) {
        report += "----- " + part.Heading + " -----\n";
        // An empty part prints "(empty)" so no heading stands bare; the report is never empty
        // here, so back() below is safe.
        report += part.Text.empty() ? "(empty)\n" : part.Text;
        if (report.back() != '\n')
            report += '\n';
    }
    // A process id of 0 or less gets no backtrace section.
    if (process > 0) {
        report += "----- the threads of process " + std::to_string(process) + " -----\n";
        report += ThreadBacktraces(process);
    }
    return report;
}

CHangWatchdog::CHangWatchdog(std::string name, std::string firstAwaited,
                             std::chrono::steady_clock::duration bound,
                             std::function<std::vector<ReportPart>()> parts)
    : m_name(std::move(name)), m_bound(bound), m_parts(std::move(parts)),
      m_lastStep(std::chrono::steady_clock::now()), m_awaited(std::move(firstAwaited))
{
    // The thread starts in the body, after every other member is initialized, because Watch reads
    // them at once.
    m_thread = std::thread([this] { Watch(); });
}

CHangWatchdog::~CHangWatchdog()
{
    {
        std::lock_guard lock(m_lock);
        // The flag is set under the lock, so Watch cannot test it and then start waiting after the
        // notify below.
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CHangWatchdog::Stepped(const std::string& awaited)
{
    std::lock_guard lock(m_lock);
    // Stepped does not notify: Watch wakes at the old deadline, sees the later m_lastStep and
    // waits again.
    m_lastStep = std::chrono::steady_clock::now();
    m_awaited = awaited;
}

void CHangWatchdog::Note(const std::string& state)
{
    std::lock_guard lock(m_lock);
    m_state = state;
}

void CHangWatchdog::Watch()
{
    std::unique_lock lock(m_lock);
    while (!m_ending) {
        // With a bound of 30 s and a last step at 100 s, the deadline is 130 s; a step at 120 s
        // moves it to 150 s on the next pass. A bound of 0 reports on the first pass.
        const auto deadline = m_lastStep + m_bound;
        if (std::chrono::steady_clock::now() < deadline) {
            m_changed.wait_until(lock, deadline);
            continue;
        }
        const std::string heading =
            m_name + ": stuck for " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_bound).count()) +
            " s waiting for " + m_awaited + (m_state.empty() ? "" : "; " + m_state);
        // The lock is released so the parts function and the minutes-long backtrace tools do not
        // hold it while other threads call Stepped or Note.
        lock.unlock();
        const std::string report = HangReport(getpid(), m_parts ? m_parts() : std::vector<ReportPart>{});
        std::fprintf(stderr, "%s\n%s", heading.c_str(), report.c_str());
        std::fflush(stderr);
        // _Exit skips destructors and atexit handlers, so the destructor's join on this same
        // thread is never reached.
        std::_Exit(3);
    }
}

} // namespace ondrevo::test
