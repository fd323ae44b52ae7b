/*
 * Adapts the program's single search engine to the runner interface: each method forwards to
 * theSearchEngine, and ProgramSearchRunner hands every caller the same function-local instance.
 */
#include "ui/wizards/search/SearchRunner.h"

#include "engine/FoundItemIntake.h"

namespace {

class CEngineSearchRunner : public ISearchRunner
{
public:
    SearchProgress& Progress() override { return theSearchEngine.Progress; }
    void Run(SearchProgressCallback progress, AddItemCallback addItem) override
    {
        theSearchEngine.Run(std::move(progress), std::move(addItem));
    }
    std::shared_ptr<ResultSet> CurrentResultSet() override { return theSearchEngine.CurrentResultSet; }
    size_t StoreItem(ResultSet& set, const FoundItem& item) override
    {
        return StoreFoundItem(theSearchEngine, set, item);
    }
};

} // namespace

ISearchRunner& ProgramSearchRunner()
{
    // Built on the first call; C++ makes that first construction thread-safe.
    static CEngineSearchRunner runner;
    return runner;
}
