#include "engine/SearchEngine.h"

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
        return engine.RecycleBinSearch();
    };
    drivers[static_cast<size_t>(SearchMethod::TemporaryInternetFiles)] = [](CSearchEngine& engine) {
        return engine.TemporaryInternetFilesSearch();
    };
    return drivers;
}
