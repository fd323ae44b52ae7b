/*
 * Adapts CUndeleteWriter to the IUndeleteJob interface so the wizard can hold it behind a shared
 * pointer made by MakeWriterUndeleteJob. Every call forwards to the one writer the job owns:
 * progress is the writer's own counters, and both report lists come straight from it.
 */
#include "ui/wizards/undelete/UndeleteJob.h"

namespace {

class CWriterUndeleteJob final : public IUndeleteJob
{
public:
    CWriterUndeleteJob(ResultSetList& resultSets, ScannedSourceList& sources, CRegistrySettings& settings)
        : m_writer(resultSets, sources, settings)
    {
    }

    UndeleteProgress& Progress() override { return m_writer.Progress; }

    // The writer waits for a run that was given up on to end before it writes.
    void Run(const std::function<void()>& onProgress, uint32_t filesToDo, uint64_t bytesToDo) override
    {
        // The writer hands its progress pointer to the callback; it is dropped here, since callers
        // read Progress() instead.
        m_writer.Run([&onProgress](UndeleteProgress*) { onProgress(); }, filesToDo, bytesToDo);
    }

    std::vector<std::string> FilesWithHoles() const override { return m_writer.FilesWithHoles(); }
    std::vector<std::string> FilesWrittenShort() const override { return m_writer.FilesWrittenShort(); }

private:
    CUndeleteWriter m_writer;
};

} // namespace

std::shared_ptr<IUndeleteJob> MakeWriterUndeleteJob(ResultSetList& resultSets, ScannedSourceList& sources,
                                                    CRegistrySettings& settings)
{
    return std::make_shared<CWriterUndeleteJob>(resultSets, sources, settings);
}
