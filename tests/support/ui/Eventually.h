#pragma once

// Waiting in window tests: the event loop is served until the condition holds. The bound only ends
// a hung test (ctest's timeout would end it too), so it lies far beyond the slowest busy machine; a
// wait that ends without the condition fails the test.
//
//   EXPECT_TRUE(ondrevo::test::Eventually([&] { return !window.IsTakingIn(); }));
//   EXPECT_EVENTUALLY_EQ(wizard.RowValue(1), QString("1 234 567"));
//   ASSERT_TRUE(shownSpy.wait(ondrevo::test::kHungTestMilliseconds));
//
// (QTRY_* report their failure to QtTest only: in a GoogleTest body they end it as passed.)

#include <QTest>

#include <chrono>

namespace ondrevo::test {

inline constexpr int kHungTestMilliseconds = 120000;
inline constexpr std::chrono::milliseconds kHungTestBound{kHungTestMilliseconds};

template <typename Condition> [[nodiscard]] bool Eventually(Condition condition)
{
    return QTest::qWaitFor(condition, kHungTestMilliseconds);
}

} // namespace ondrevo::test

// Waits until the values are equal, then compares them as EXPECT_EQ / ASSERT_EQ do, so a failure
// prints both.
#define EXPECT_EVENTUALLY_EQ(actual, expected)                                                               \
    do {                                                                                                     \
        (void)::ondrevo::test::Eventually([&] { return (actual) == (expected); });                           \
        EXPECT_EQ(actual, expected);                                                                         \
    } while (0)
#define ASSERT_EVENTUALLY_EQ(actual, expected)                                                               \
    do {                                                                                                     \
        (void)::ondrevo::test::Eventually([&] { return (actual) == (expected); });                           \
        ASSERT_EQ(actual, expected);                                                                         \
    } while (0)
