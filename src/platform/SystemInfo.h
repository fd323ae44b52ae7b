#pragma once

#include <string>
#include <string_view>

namespace ondrevo::platform {

// The cores this process may run on (a container or taskset may allow fewer than the machine
// has); at least 1.
unsigned UsableCores();

// The operating system as one line for the log header: the distribution's PRETTY_NAME from
// /etc/os-release and the kernel from uname ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64");
// empty when neither is available.
std::string OsVersionText();

// The PRETTY_NAME value of an os-release text, its shell quoting removed; empty when absent.
std::string PrettyNameFromOsRelease(std::string_view osRelease);

// The locale the user's programs run in: LC_ALL, LC_MESSAGES or LANG, the first one set; empty when
// none is.
std::string UserLocaleName();

// The machine's default locale: LANG of /etc/default/locale; empty when it is not set there.
std::string SystemLocaleName();

// LANG of a text in the form of /etc/default/locale (shell assignments).
std::string LangFromDefaultLocale(std::string_view text);

// A locale name "language_TERRITORY.codeset@modifier" split into its language and territory.
struct LocaleParts
{
    std::string language;  // "de"; empty for "C" and "POSIX"
    std::string territory; // "DE"; may be empty
};
LocaleParts SplitLocaleName(std::string_view name);

} // namespace ondrevo::platform
