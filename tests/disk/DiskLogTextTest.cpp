/*
 * Checks that disklog::NumberGroups writes a number as decimal digits split by single spaces into
 * groups of three, from zero to UINT64_MAX.
 */
#include "disk/DiskLogText.h"

#include <gtest/gtest.h>

TEST(DiskLogTextTest, NumbersAreGroupedInThreesFromTheRight)
{
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1 000"},
        {123456, "123 456"},
        {1234567, "1 234 567"},
        {UINT64_MAX, "18 446 744 073 709 551 615"},
    };
    for (const auto& [number, text] : cases)
        EXPECT_EQ(disklog::NumberGroups(number), text);
}
