#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "support/ExternalTool.h"
#include "support/TestPaths.h"

// The pictures of tests/fixtures/formats/make-large-pictures.py at side x side pixels, written once
// into the build's scratch folder. Test programs running side by side each write their own folder
// and the first to finish puts it in place, so no test reads a file another is writing.
inline std::filesystem::path LargePictures(int side)
{
    // The folder's name changes with the set of files the script writes, so an older set is not used.
    const auto dir = ondrevo::test::BuildScratchDir() / ("large-pictures-2-" + std::to_string(side));
    if (std::filesystem::exists(dir))
        return dir;
    const auto own = dir.string() + ".part-" + std::to_string(getpid());
    const auto script =
        ondrevo::test::SourceDir() / "tests" / "fixtures" / "formats" / "make-large-pictures.py";
    EXPECT_TRUE(ondrevo::test::RunTool({"python3", script.string(), own, std::to_string(side)})) << script;
    std::error_code error;
    std::filesystem::rename(own, dir, error);
    if (error)
        std::filesystem::remove_all(own, error);
    return dir;
}
