/*
 * Checks the narrow and wide texts for errno values, and that an unknown number still gives some
 * text.
 */
#include "foundation/SystemMessage.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(SystemMessage, TextsOfErrorNumbers)
{
    EXPECT_EQ(GetErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(FormatSystemMessage(EACCES), L"Permission denied");
    EXPECT_FALSE(GetErrorText(99999).empty());
}
