#include "ui/wizards/search/SearchRunner.h"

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
    std::atomic<uint32_t>& NamelessFileCounter() override { return theSearchEngine.NamelessFileCounter; }
};

} // namespace

ISearchRunner& ProgramSearchRunner()
{
    static CEngineSearchRunner runner;
    return runner;
}
