/*
 * Formats calendar times with a locale's LC_TIME patterns held in a private locale_t. The
 * constructor reads D_FMT and T_FMT once and precomputes a time pattern without seconds. Format
 * joins the date with the chosen time pattern and runs strftime_l.
 */
#include "platform/TimeFormat.h"

#include <langinfo.h>

#include <ctime>

namespace ondrevo::platform {

CLocaleTimeFormat::CLocaleTimeFormat(const char* localeName)
{
    // A locale that is not installed falls back to "C". If even that fails, m_locale stays null,
    // and the built-in patterns below are used with plain strftime.
    m_locale = newlocale(LC_TIME_MASK, localeName, static_cast<locale_t>(nullptr));
    if (m_locale == static_cast<locale_t>(nullptr))
        m_locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    const char* date = m_locale ? nl_langinfo_l(D_FMT, m_locale) : nullptr;
    const char* time = m_locale ? nl_langinfo_l(T_FMT, m_locale) : nullptr;
    m_dateFormat = date != nullptr && *date != '\0' ? date : "%m/%d/%y";
    m_timeFormat = time != nullptr && *time != '\0' ? time : "%H:%M:%S";
    m_timeFormatNoSeconds = TimeFormatWithoutSeconds(m_timeFormat);
}

CLocaleTimeFormat::~CLocaleTimeFormat()
{
    if (m_locale != static_cast<locale_t>(nullptr))
        freelocale(m_locale);
}

std::string CLocaleTimeFormat::Format(const CalendarTime& time, bool withSeconds) const
{
    const std::tm tm = ToTm(time);
    const std::string format = m_dateFormat + " " + (withSeconds ? m_timeFormat : m_timeFormatNoSeconds);
    char text[256];
    const size_t length = m_locale != static_cast<locale_t>(nullptr)
                              ? strftime_l(text, sizeof text, format.c_str(), &tm, m_locale)
                              : strftime(text, sizeof text, format.c_str(), &tm);
    // strftime returns 0 when the text does not fit in 256 bytes, and that gives an empty string.
    return std::string(text, length);
}

const CLocaleTimeFormat& UserTimeFormat()
{
    static const CLocaleTimeFormat format("");
    return format;
}

std::string TimeFormatWithoutSeconds(const std::string& format)
{
    std::string spelled;
    // The first pass spells out %T and %r so that their seconds field becomes visible; every other
    // %x pair is copied unchanged.
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char field = format[++i];
            if (field == 'T')
                spelled += "%H:%M:%S";
            else if (field == 'r')
                spelled += "%I:%M:%S %p";
            else
                spelled += {'%', field};
        } else {
            spelled += format[i];
        }
    }
    std::string result;
    for (size_t i = 0; i < spelled.size(); ++i) {
        if (spelled[i] == '%' && i + 1 < spelled.size()) {
            // The second pass drops %S and the one character before it, unless that character is a
            // blank or ends another field. %H:%M:%S gives %H:%M, and %I:%M:%S %p gives %I:%M %p.
            if (spelled[i + 1] == 'S') {
                // Drop the separator written just before the seconds, as in "%M:%S".
                if (!result.empty() && result.back() != ' ' &&
                    (result.size() < 2 || result[result.size() - 2] != '%'))
                    result.pop_back();
            } else {
                result += spelled.substr(i, 2);
            }
            ++i;
        } else {
            result += spelled[i];
        }
    }
    return result;
}

} // namespace ondrevo::platform
