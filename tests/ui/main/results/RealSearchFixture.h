#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "EngineSearch.h"
#include "ResultsWindowFixture.h"
#include "engine/SearchEngine.h"
#include "foundation/RegistrySettings.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"

// The window's results fed by real searches of the fixture images: the engine runs on a worker
// thread and is reported as the search wizard reports it. Settings live in a scratch folder of the
// test's own.
class RealSearchResultsTest : public ResultsWindowTest
{
protected:
    explicit RealSearchResultsTest(const std::string& name)
        : m_dir(ondrevo::test::BuildScratchDir() / (name + "-" + std::to_string(::getpid()))),
          m_settings((std::filesystem::create_directories(m_dir), m_dir / "settings.xml")),
          m_engine(m_selection, m_runs, m_sources, m_settings)
    {
        m_settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    }
    ~RealSearchResultsTest() override { std::filesystem::remove_all(m_dir); }

    // A Fast Search of one fixture volume image is the next search; false without the image.
    bool SelectVolume(const std::string& image, FileSystemKind kind)
    {
        const std::filesystem::path path = ondrevo::test::FixtureImage(image);
        if (path.empty())
            return false;
        DiskSource source;
        source.Kind = DiskSourceKind::LogicalDiskImage;
        source.ImagePath = path.wstring();
        source.Size = std::filesystem::file_size(path);
        source.FileSystem = kind;
        m_selection = {};
        m_selection.CurrentSearchMethod = SearchMethod::Fast;
        m_selection.SelectedLogicalDisks.push_back(source);
        return true;
    }

    // Runs the search and waits, serving the window, until its trees are finished; the run's result.
    std::shared_ptr<ResultSet> Search() { return SearchIntoResults(m_engine, *m_results); }

    std::filesystem::path m_dir;
    CRegistrySettings m_settings;
    SearchSelection m_selection;
    ScannedSourceList m_sources;
    CSearchEngine m_engine;
};
