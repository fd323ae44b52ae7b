// Language texts that take a value are filled in without printf: only "%s" and "%%" mean anything.
#include "ui/kits/SafeFormat.h"

#include <gtest/gtest.h>

TEST(SafeFormat, OnlyPercentSAndPercentPercentAreReplaced)
{
    struct Case
    {
        const char* text;
        QStringList arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"About %s", {"Ondrevo"}, "About Ondrevo"},
        {"About", {"Ondrevo"}, "About"},
        {"%s %s.%s", {"A", "3", "0"}, "A 3.0"},
        {"100%% of %s", {"x"}, "100% of x"},
        {"%d %n %x %s", {"v"}, "%d %n %x v"},
        {"%s and %s", {"one"}, "one and %s"},
        {"%s", {"%s%%"}, "%s%%"}, // an argument is never read again
        {"ends with %", {}, "ends with %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFormat(QString::fromUtf8(c.text), c.arguments), QString::fromUtf8(c.expected))
            << c.text;
}
