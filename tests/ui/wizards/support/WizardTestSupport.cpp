/*
 * Implements the helpers that the search wizard tests share: a results sink that records each call
 * it receives and counts how often readiness is polled, a runner that passes its own progress
 * record and result set to a test script, and a debug log opened into a fresh file for each test.
 * Scratch folders are named by process id and are emptied only the first time they are requested
 * in the process, so later calls with the same name return the folder with whatever earlier tests
 * left in it.
 */
#include "WizardTestSupport.h"

#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "support/TestPaths.h"
#include "support/ui/Eventually.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

void CFakeResultsSink::OnSearchBegin(const std::shared_ptr<ResultSet>& run)
{
    Calls.push_back("begin");
    Begun = run;
}

void CFakeResultsSink::OnFilesFound(const std::shared_ptr<ResultSet>&, int64_t count)
{
    FoundCount = count;
}

void CFakeResultsSink::OnSearchEnd(const std::shared_ptr<ResultSet>& run)
{
    Calls.push_back("end");
    Ended = run;
    // Resetting the poll count here makes ReadyAfterPolls count from the end of the search. With
    // the default of 2, the second IsResultsReady call after this sets the flag, but only if
    // SetResultsReady(false) cleared it first, because m_ready starts true.
    m_polls = 0;
}

void CFakeResultsSink::OnSearchCancelled()
{
    Calls.push_back("cancelled");
}

bool CFakeResultsSink::IsResultsReady() const
{
    // Because of the short-circuit, the counter only advances while the sink is not ready. The
    // method is const in the interface, so m_ready is set through const_cast.
    if (!m_ready && ++m_polls >= ReadyAfterPolls) {
        const_cast<CFakeResultsSink*>(this)->m_ready = true;
    }
    return m_ready;
}

int CFakeResultsSink::CountOf(const std::string& call) const
{
    return static_cast<int>(std::count(Calls.begin(), Calls.end(), call));
}

void CScriptedRunner::Run(SearchProgressCallback progress, AddItemCallback addItem)
{
    ++Runs;
    // Each run starts from a cleared progress record rather than the last run's values.
    m_progress.ClearKeepingCancel();
    m_script(*this, progress, addItem);
    // Set only after the script returns, so a test waiting on it knows the whole script ran.
    Ended = true;
}

void CScriptedRunner::BeginSet(AddItemCallback& addItem)
{
    m_set = std::make_shared<ResultSet>(0);
    // The set stays owned by m_set, which CurrentResultSet returns. The receiver gets only a raw
    // pointer and a null item.
    addItem(m_set.get(), nullptr);
}

void CScriptedRunner::Announce(SearchProgressCallback& progress, SearchStage stage)
{
    // Each stage is reported twice through the same record: first with the announced code, then
    // with the running code.
    m_progress.StageCode = StageAnnouncedCode(stage);
    progress(&m_progress);
    m_progress.StageCode = StageRunningCode(stage);
    progress(&m_progress);
}

CDebugLog::CDebugLog()
{
    static int serial = 0;
    // The static serial gives each log in the process its own file, for example wizard-1.log and
    // then wizard-2.log. Removing the file and closing any open log first means Text reads back
    // only what this test wrote.
    m_path = PrivateScratchFolder("wizard-logs") / ("wizard-" + std::to_string(++serial) + ".log");
    std::filesystem::remove(m_path);
    theLog.Close();
    theLog.Open(m_path.wstring(), OverwriteDebug, L"Ondrevo", L"1", L"0", L"", L"", L"", L"");
}

CDebugLog::~CDebugLog()
{
    theLog.Close();
}

std::string CDebugLog::Text() const
{
    std::ifstream in(m_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint64_t> MakeImageToFailWhole(const std::filesystem::path& path)
{
    // 1 << 20 bytes is 1 MiB, and at 512 bytes per sector that gives 2048 sectors, numbered 0 to
    // 2047.
    constexpr uint64_t kBytes = 1 << 20;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(kBytes, '\x5A');
    std::vector<uint64_t> sectors(kBytes / 512);
    for (size_t i = 0; i < sectors.size(); ++i)
        sectors[i] = i;
    return sectors;
}

std::filesystem::path PrivateScratchFolder(const std::string& name)
{
    // The process id keeps parallel test processes out of each other's folders.
    const auto folder = ondrevo::test::BuildScratchDir() / (name + "-" + std::to_string(::getpid()));
    static std::set<std::filesystem::path> made;
    // insert reports true only the first time this folder is requested in the process, so the
    // folder is wiped only once.
    if (made.insert(folder).second) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    return folder;
}

void LoadEnglishOnce()
{
    // Loading only when no language is present keeps repeated calls cheap and leaves an already
    // loaded language in place.
    if (theLanguageManager.GetLanguageCount() == 0) {
        theLanguageManager.LoadDefaultLanguage();
    }
}

bool WaitUntil(const std::function<bool()>& condition)
{
    return ondrevo::test::Eventually(condition);
}
