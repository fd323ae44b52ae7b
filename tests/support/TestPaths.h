#pragma once

#include <filesystem>

namespace ondrevo::test {

// The project's source folder (fixture scripts and compressed images live below it).
std::filesystem::path SourceDir();

// A scratch folder below the build folder for this test process, created on first use and removed
// when the process ends.
std::filesystem::path BuildScratchDir();

// Third-party samples (../shared/testdata or $ONDREVO_TESTDATA); empty when absent, so a test
// using it can GTEST_SKIP().
std::filesystem::path TestDataDir();

}  // namespace ondrevo::test

// Skips the current test when the third-party samples are not on this machine.
#define ONDREVO_REQUIRE_TESTDATA()                                                   \
    do {                                                                             \
        if (ondrevo::test::TestDataDir().empty())                                    \
            GTEST_SKIP() << "third-party test data not present";                     \
    } while (0)
