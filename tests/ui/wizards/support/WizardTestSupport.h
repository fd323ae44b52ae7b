#pragma once

// What the search wizard tests share: a main-window stand-in that records what it is told, a
// search runner whose run the test scripts, and a debug log the test can read back.

#include "engine/SearchProgress.h"
#include "ui/main/results/SearchResultsSink.h"
#include "ui/wizards/search/SearchRunner.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFakeResultsSink : public ISearchResultsSink
{
public:
    std::vector<std::string> Calls; // "begin", "found N", "end", "cancelled"
    std::shared_ptr<ResultSet> Begun;
    std::shared_ptr<ResultSet> Ended;
    int64_t FoundCount = 0;
    // IsResultsReady answers true from this poll on (counted from OnSearchEnd).
    int ReadyAfterPolls = 2;

    void OnSearchBegin(const std::shared_ptr<ResultSet>& run) override;
    void OnFilesFound(const std::shared_ptr<ResultSet>& run, int64_t count) override;
    void OnSearchEnd(const std::shared_ptr<ResultSet>& run) override;
    void OnSearchCancelled() override;
    bool IsResultsReady() const override;
    void SetResultsReady(bool ready) override { m_ready = ready; }

    int CountOf(const std::string& call) const;

private:
    bool m_ready = true;
    mutable int m_polls = 0;
};

// Runs the test's function as the search; the progress record and result set are its own.
class CScriptedRunner : public ISearchRunner
{
public:
    using Script = std::function<void(CScriptedRunner& runner, SearchProgressCallback& progress,
                                      AddItemCallback& addItem)>;
    explicit CScriptedRunner(Script script) : m_script(std::move(script)) {}

    SearchProgress& Progress() override { return m_progress; }
    void Run(SearchProgressCallback progress, AddItemCallback addItem) override;
    std::shared_ptr<ResultSet> CurrentResultSet() override { return m_set; }
    size_t StoreItem(ResultSet& set, const FoundItem& item) override { return set.Append(item); }

    // Starts a new result set and announces it (a null item), as the engine does.
    void BeginSet(AddItemCallback& addItem);
    // Announces a stage and its first values.
    void Announce(SearchProgressCallback& progress, SearchStage stage);

    std::atomic<int> Runs{0};
    std::atomic<bool> Ended{false};

private:
    Script m_script;
    SearchProgress m_progress;
    std::shared_ptr<ResultSet> m_set;
};

// Opens the program's log in debug mode into a fresh file for one test; Text() reads it back.
class CDebugLog
{
public:
    CDebugLog();
    ~CDebugLog();
    std::string Text() const;

private:
    std::filesystem::path m_path;
};

// A folder of the scratch folder that belongs to this test process alone (tests run in parallel
// processes), emptied and created.
std::filesystem::path PrivateScratchFolder(const std::string& name);

// Writes a 1 MiB image file at path (its bytes are no disk's) and gives the numbers of all its
// sectors: failed through a FUSE file (CFuseFailingImage), it is an image none of whose sectors read.
std::vector<uint64_t> MakeImageToFailWhole(const std::filesystem::path& path);

// Loads the built-in language once, so the windows show their English texts.
void LoadEnglishOnce();

// Processes events until the condition holds; false only for a hung test (ondrevo::test::Eventually).
bool WaitUntil(const std::function<bool()>& condition);
