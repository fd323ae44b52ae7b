#include "ui/wizards/undelete/UndeleteJob.h"

namespace {

// The writer takes a plain function; the job of the run on this thread gets its calls.
thread_local const std::function<void()>* tProgressOfThisThread = nullptr;

void ForwardProgress(UndeleteProgress*)
{
    if (tProgressOfThisThread && *tProgressOfThisThread)
        (*tProgressOfThisThread)();
}

class CWriterUndeleteJob final : public IUndeleteJob
{
public:
    CWriterUndeleteJob(ResultSetList& resultSets, ScannedSourceList& sources, CRegistrySettings& settings)
        : m_writer(resultSets, sources, settings)
    {
    }

    UndeleteProgress& Progress() override { return m_writer.Progress; }

    void Run(const std::function<void()>& onProgress, uint32_t filesToDo, uint64_t bytesToDo) override
    {
        tProgressOfThisThread = &onProgress;
        m_writer.Run(&ForwardProgress, filesToDo, bytesToDo);
        tProgressOfThisThread = nullptr;
    }

private:
    CUndeleteWriter m_writer;
};

} // namespace

std::shared_ptr<IUndeleteJob> MakeWriterUndeleteJob(ResultSetList& resultSets, ScannedSourceList& sources,
                                                    CRegistrySettings& settings)
{
    return std::make_shared<CWriterUndeleteJob>(resultSets, sources, settings);
}
