/*
 * Feeds each search run into the Folders and File Types builders in step. Begin registers the run
 * with both builders, TakeFound adds items from m_taken up to however many have arrived, End takes
 * the rest and finishes both trees once, and Cancel removes the last run's entries and subtracts
 * its counts. Only the run given to Begin is accepted, and m_finished stops further takes after
 * End or Clear. m_runCounts keeps the current run's share of the shared counters, so Cancel can
 * undo exactly that share.
 */
#include "ui/main/models/ResultsIntake.h"

#include "engine/ResultSet.h"

CResultsIntake::CResultsIntake(ResultTree& folders, ResultTree& types, const ResultTreeTexts& texts,
                               int32_t groupCount, ResultCounters& counters, ResultSetList& runs)
    : m_folders(folders, texts), m_types(types, texts, groupCount), m_counters(counters), m_runList(runs)
{
}

void CResultsIntake::Begin(const std::shared_ptr<ResultSet>& run)
{
    if (!run)
        return;
    // Per-run state starts fresh; the shared counters keep the earlier runs' totals.
    m_runCounts = ResultCounters{};
    m_current = run;
    m_taken = 0;
    m_finished = false;
    m_runs.push_back(run);
    m_folders.AddResultSet(run.get());
    m_types.AddResultSet(run.get());
}

size_t CResultsIntake::TakeFound(const std::shared_ptr<ResultSet>& run, size_t count)
{
    if (!run || run != m_current || m_finished)
        return 0;
    // Clamped to the items the run holds. Example: with 100 taken, count 250 and 180 items in the
    // run, 80 are taken and 80 is returned; a count at or below m_taken takes nothing.
    count = std::min(count, run->Count());
    const size_t first = m_taken;
    for (; m_taken < count; ++m_taken) {
        const FileRef ref{run.get(), static_cast<uint32_t>(m_taken)};
        FoundItem& item = ref.Item();
        m_folders.AddFile(ref, item);
        m_types.AddFile(ref, item);
        // Folders become tree entries but are not counted as found files.
        if (!item.IsFolder) {
            CountFoundFile(m_counters, item, true);
            CountFoundFile(m_runCounts, item, true);
        }
        // Size and date texts are formatted when a row is shown, from these same fields.
        if (m_iconIndex)
            item.IconIndex = m_iconIndex(item);
    }
    return m_taken - first;
}

void CResultsIntake::End(const std::shared_ptr<ResultSet>& run, bool sortGroupFiles)
{
    // A run is finished once: a second placeholder must never appear.
    if (!run || run != m_current || m_finished)
        return;
    // Items that arrived after the last batch are taken before both trees are finished.
    TakeFound(run, run->Count());
    m_finished = true;
    m_folders.FinishResultSet(run.get());
    m_types.FinishResultSet(run.get(), sortGroupFiles);
    m_types.FlushPendingLabels();
}

void CResultsIntake::Clear()
{
    m_folders.Reset();
    m_types.Reset();
    m_runs.clear();
    m_current.reset();
    m_finished = true;
}

void CResultsIntake::Cancel()
{
    if (!m_current)
        return;
    m_types.FlushPendingLabels();
    m_folders.RemoveLastResultSet();
    m_types.RemoveLastResultSet();
    // The current run is the last in m_runs, because Begin appended it, so pop_back removes that
    // same run.
    m_runList.Remove(m_current);
    m_runs.pop_back();
    m_current.reset();
    m_finished = true;
    // The shared counters lose exactly what this run added, leaving earlier runs' counts as they
    // were.
    m_counters.FoundCount -= m_runCounts.FoundCount;
    m_counters.DeletedCount -= m_runCounts.DeletedCount;
    m_counters.DeletedSize -= m_runCounts.DeletedSize;
    m_runCounts = ResultCounters{};
}
