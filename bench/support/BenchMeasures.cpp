/*
 * Measures the running process for the benchmarks: MiB read (rchar of /proc/self/io), peak
 * resident memory (getrusage) and the fastest of several timed runs; it also maps a recovery
 * status to its list key.
 */
#include "BenchMeasures.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>

double MiBRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    unsigned long long value = 0;
    // Reads key and value pairs until rchar: appears; an unreadable file or a missing key gives 0.
    while (io >> key >> value)
        if (key == "rchar:")
            return static_cast<double>(value) / (1024.0 * 1024.0);
    return 0.0;
}

double PeakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in KiB on Linux, so one division by 1024 gives MiB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double BestMs(int runs, const std::function<void()>& step)
{
    using Clock = std::chrono::steady_clock;
    // With runs of 0 or less, this starting value is what comes back.
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        step();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

const char* StatusKey(RecoveryStatus status)
{
    static const char* const keys[] = {"mdOverwritten", "mdPoor",     "mdMedium",
                                       "mdGood",        "mdVeryGood", "mdUnknown"};
    const auto index = static_cast<size_t>(status);
    // Statuses past the table print as mdUnknown.
    return index < 6 ? keys[index] : keys[5];
}
