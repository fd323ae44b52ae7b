/*
 * Checks MissingDisplayReason over sets of platform, display and Wayland values. A non-empty
 * reason means no display can be reached, and every reason must fit on one line.
 */
#include "app/DisplayConnection.h"

#include <gtest/gtest.h>

TEST(DisplayConnectionTest, ADisplayIsNeededOnlyWhereThePlatformDrawsOnOne)
{
    struct Case
    {
        const char* Platform;
        const char* Display;
        const char* Wayland;
        bool Missing;
    };
    // An empty platform and an empty display count as unset, so that row is missing. Offscreen and
    // minimal need no display. Wayland with only DISPLAY set, or xcb with only a Wayland socket,
    // is missing.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true},
        {nullptr, ":0", nullptr, false},
        {"", "", nullptr, true},
        {"xcb", nullptr, "wayland-0", true},
        {"xcb", ":99", nullptr, false},
        {"offscreen", nullptr, nullptr, false},
        {"minimal:enable_fonts", nullptr, nullptr, false},
        {"wayland", ":0", nullptr, true},
        {"wayland-egl", nullptr, "wayland-0", false},
    };
    for (const Case& c : cases) {
        const std::string reason = MissingDisplayReason(c.Platform, c.Display, c.Wayland);
        EXPECT_EQ(!reason.empty(), c.Missing) << (c.Platform ? c.Platform : "(unset)") << " " << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
}
