#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/UndeleteWriter.h"

// One recovery run as the undelete page drives it. The page's worker holds the job by shared
// ownership, so a run the page gave up on still owns what it writes with until it ends, and a new
// run never shares its progress or flags.
class IUndeleteJob
{
public:
    virtual ~IUndeleteJob() = default;

    // The run's counters; the page reads them on its timer and sets their cancel flag.
    virtual UndeleteProgress& Progress() = 0;
    // Writes the checked files on the calling (worker) thread; onProgress runs there before each
    // file and once at the end unless cancelled.
    virtual void Run(const std::function<void()>& onProgress, uint32_t filesToDo, uint64_t bytesToDo) = 0;
    // The files written with zeros for unreadable sectors, as paths in the result folder; safe to
    // call while the run goes on.
    virtual std::vector<std::string> FilesWithHoles() const { return {}; }
    // The files written shorter than their records state, their source holding no more of them.
    virtual std::vector<std::string> FilesWrittenShort() const { return {}; }
};

// Makes the job of one run; the application gives the wizard one that writes through the engine's
// writer, tests give fakes.
using UndeleteJobFactory = std::function<std::shared_ptr<IUndeleteJob>()>;

// A job over its own CUndeleteWriter of the program's result sets, sources and settings.
std::shared_ptr<IUndeleteJob> MakeWriterUndeleteJob(ResultSetList& resultSets, ScannedSourceList& sources,
                                                    CRegistrySettings& settings);
