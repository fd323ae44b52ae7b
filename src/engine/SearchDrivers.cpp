/*
 * Builds the default driver table, one callable per search method, placed at the method's numeric
 * value. Fast and complete searches call the engine directly; the recycle-bin and
 * temporary-Internet-files methods each run a fresh folder search over the engine.
 */
#include "engine/SearchEngine.h"
#include "engine/folders/FolderSearch.h"

std::array<SearchDriver, 4> BuiltInSearchDrivers()
{
    std::array<SearchDriver, 4> drivers;
    drivers[static_cast<size_t>(SearchMethod::Fast)] = [](CSearchEngine& engine) {
        return engine.FastSearch();
    };
    drivers[static_cast<size_t>(SearchMethod::Complete)] = [](CSearchEngine& engine) {
        return engine.CompleteSearch();
    };
    drivers[static_cast<size_t>(SearchMethod::RecycleBin)] = [](CSearchEngine& engine) {
        return CFolderSearch(engine).RunRecycleBin();
    };
    drivers[static_cast<size_t>(SearchMethod::TemporaryInternetFiles)] = [](CSearchEngine& engine) {
        return CFolderSearch(engine).RunTemporaryInternetFiles();
    };
    return drivers;
}
