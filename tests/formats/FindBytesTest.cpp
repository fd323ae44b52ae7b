#include "formats/detect/FindBytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Every place and length: matches at the first and last start, across the sixteen-start steps and
// in the bytes after the last whole step, patterns whose first and last bytes recur without the
// rest, a pattern as long as the data, and data shorter than the pattern.
TEST(FindBytes, FindsWhatAPlainFindFinds)
{
    std::mt19937 random(7);
    const std::string patterns[] = {
        "IEND", std::string("\xFF\xD9", 2), "</html>", std::string("\x00\x00", 2), "aa",
        "abca", std::string(40, 'x') + "y"};
    for (const std::string& pattern : patterns) {
        for (size_t size = 0; size < 90; ++size) {
            for (int round = 0; round < 40; ++round) {
                // Data drawn from the pattern's own bytes, so that near misses are common.
                std::string data(size, '\0');
                for (char& c : data)
                    c = pattern[random() % pattern.size()];
                if (size >= pattern.size() && round % 2 == 0)
                    data.replace(random() % (size - pattern.size() + 1), pattern.size(), pattern);
                SCOPED_TRACE(testing::Message() << "pattern size " << pattern.size() << ", data " << size);
                const size_t expected = std::string_view(data).find(pattern);
                ASSERT_EQ(FindBytes(data, pattern), expected);
                ASSERT_EQ(FindBytesPortable(data, pattern), expected);
            }
        }
    }
}

TEST(FindBytes, AShortOrEmptyPatternIsFoundAsByAPlainFind)
{
    EXPECT_EQ(FindBytes("abc", ""), 0u);
    EXPECT_EQ(FindBytes("abc", "c"), 2u);
    EXPECT_EQ(FindBytes("abc", "d"), std::string_view::npos);
    EXPECT_EQ(FindBytes("", "ab"), std::string_view::npos);
    EXPECT_EQ(FindBytesPortable("abc", "c"), 2u);
}

} // namespace
