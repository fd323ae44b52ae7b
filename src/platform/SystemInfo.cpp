/*
 * Gathers facts about the machine and the user: usable cores, one operating-system line, and
 * locale names. The os-release and /etc/default/locale texts come through ReadSmallFile and go to
 * ShellAssignedValue, which finds the first NAME= line and undoes shell quoting. SplitLocaleName
 * cuts a locale name into language and territory.
 */
#include "platform/SystemInfo.h"

#include <sched.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace ondrevo::platform {

unsigned UsableCores()
{
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A readable affinity mask replaces hardware_concurrency, since taskset or a container may
    // allow fewer cores; a zero from either source becomes 1.
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    return cores == 0 ? 1 : cores;
}

namespace {

std::string ReadSmallFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    std::string result = text.str();
    // Configuration files of this kind are a few hundred bytes; a huge one is not read whole.
    if (result.size() > 65536)
        result.resize(65536);
    return result;
}

// The value of "NAME=value" in a shell-assignment text, with its quotes and escapes undone.
std::string ShellAssignedValue(std::string_view text, std::string_view name)
{
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        // Leading blanks are skipped, and the name must be followed directly by '=', so
        // PRETTY_NAME= matches but PRETTY_NAME_X= and PRETTY_NAME = do not.
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != '=')
            continue;
        std::string_view raw = line.substr(name.size() + 1);
        std::string value;
        char quote = 0;
        // For PRETTY_NAME="Debian 12" # x the double quote opens, Debian 12 is copied with its
        // blank, the closing quote ends quoting, and the next unquoted blank stops the value.
        // Inside single quotes a backslash is kept as it is.
        for (size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote != '\'' && i + 1 < raw.size()) {
                value += raw[++i];
            } else if (quote == 0 && (c == ' ' || c == '\t' || c == '\r' || c == '#')) {
                break;
            } else {
                value += c;
            }
        }
        // Only the first matching line counts, even when its value is empty.
        return value;
    }
    return {};
}

} // namespace

std::string PrettyNameFromOsRelease(std::string_view osRelease)
{
    return ShellAssignedValue(osRelease, "PRETTY_NAME");
}

std::string OsVersionText()
{
    std::string distribution = PrettyNameFromOsRelease(ReadSmallFile("/etc/os-release"));
    // The /usr/lib copy is used when /etc/os-release is missing or has no PRETTY_NAME.
    if (distribution.empty())
        distribution = PrettyNameFromOsRelease(ReadSmallFile("/usr/lib/os-release"));
    std::string kernel;
    utsname names{};
    if (uname(&names) == 0)
        kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
    if (distribution.empty())
        return kernel;
    if (kernel.empty())
        return distribution;
    return distribution + ", " + kernel;
}

std::string UserLocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

std::string LangFromDefaultLocale(std::string_view text)
{
    return ShellAssignedValue(text, "LANG");
}

std::string SystemLocaleName()
{
    return LangFromDefaultLocale(ReadSmallFile("/etc/default/locale"));
}

LocaleParts SplitLocaleName(std::string_view name)
{
    // Codeset and modifier are cut first: de_DE.UTF-8@euro becomes de_DE, then language de and
    // territory DE. A name without an underscore, such as en, is all language.
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX")
        return {};
    const size_t underscore = name.find('_');
    if (underscore == std::string_view::npos)
        return {std::string(name), {}};
    return {std::string(name.substr(0, underscore)), std::string(name.substr(underscore + 1))};
}

} // namespace ondrevo::platform
