#pragma once

#include <locale.h>

#include <string>

#include "platform/Clock.h"

namespace ondrevo::platform {

// The short date and the time of a locale's LC_TIME (D_FMT and T_FMT), joined by one blank. Holds
// its own locale object, so it formats on any thread whatever the process locale is.
class CLocaleTimeFormat
{
public:
    // "" takes LC_TIME from the environment (LC_ALL, LC_TIME, LANG); a locale that is not installed
    // gives the "C" formats.
    explicit CLocaleTimeFormat(const char* localeName);
    ~CLocaleTimeFormat();
    CLocaleTimeFormat(const CLocaleTimeFormat&) = delete;
    CLocaleTimeFormat& operator=(const CLocaleTimeFormat&) = delete;

    // UTF-8 text of the date and the time, the time with or without its seconds.
    std::string Format(const CalendarTime& time, bool withSeconds) const;

private:
    locale_t m_locale = static_cast<locale_t>(nullptr);
    std::string m_dateFormat;
    std::string m_timeFormat;
    std::string m_timeFormatNoSeconds;
};

// The user's formats, built once from the environment.
const CLocaleTimeFormat& UserTimeFormat();

// A strftime time format without its seconds field (and the separator before it); "%T" and "%r"
// are spelled out first.
std::string TimeFormatWithoutSeconds(const std::string& format);

} // namespace ondrevo::platform
