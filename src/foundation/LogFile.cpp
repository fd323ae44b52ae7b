/*
 * Writes a text log. Open creates or reuses a regular file and writes a header block; after that,
 * entries follow as lines stamped with the local time and indented by tabs. Every write to the
 * file happens under m_lock, while the indent level is a separate atomic that Indent and Unindent
 * change without the lock. Entries before Open or after Close are dropped. The formatting
 * functions build the text first, drop anything too long, and end in Write, which adds the stamp
 * and indent and writes one CR LF line.
 */
#include "foundation/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "foundation/TextUtilities.h"
#include "foundation/WindowsVersion.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "platform/TextEncoding.h"
#include "platform/WriteAll.h"

namespace platform = ondrevo::platform;
using ondrevo::WideToUtf8;

namespace {

// Formatted texts of this many characters or more are dropped; entries longer than
// LongestEntryText are dropped again when written.
constexpr size_t FormatBufferSize = 32768;
constexpr size_t LongestEntryText = 32171;
// An indent above this level is taken as runaway and reset to 0 by the next entry.
constexpr uint8_t IndentResetAbove = 50;

bool IsDebug(LogMode mode)
{
    return mode == OverwriteDebug || mode == AppendDebug;
}

// Primary language identifiers of the languages the program knows; the header shows them where the
// original showed the system's language identifiers.
unsigned PrimaryLanguageId(const std::string& language)
{
    static const struct
    {
        const char* name;
        unsigned id;
    } known[] = {{"en", 0x09}, {"ru", 0x19}, {"de", 0x07}, {"fr", 0x0C},
                 {"tr", 0x1F}, {"es", 0x0A}, {"it", 0x10}, {"pt", 0x16}};
    for (const auto& entry : known)
        if (language == entry.name)
            return entry.id;
    return 0;
}

// "Country: DE (0x407, 0x7)": the territory, the locale identifier (language with the default
// sub-language) and the language identifier.
std::string CountryText(const std::string& localeName)
{
    // Example: a locale with language "de" and territory "DE" gives language 0x7, locale 0x407 and
    // the text "DE (0x407, 0x7)"; an unknown language gives "(0x0, 0x0)".
    const platform::LocaleParts parts = platform::SplitLocaleName(localeName);
    const unsigned language = PrimaryLanguageId(parts.language);
    const unsigned locale = language == 0 ? 0 : (0x400 | language);
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " (0x%x, 0x%x)", locale, language);
    return parts.territory + numbers;
}

} // namespace

CLogFile::CLogFile() = default;

CLogFile::~CLogFile()
{
    Close();
    IndentLevel = 0;
}

int CLogFile::Open(const std::wstring& fileName, LogMode mode, const std::wstring& programName,
                   const std::wstring& majorVersion, const std::wstring& minorVersion,
                   const std::wstring& authorName, const std::wstring& authorSite,
                   const std::wstring& compilationDate, const std::wstring& compilationTime)
{
    // The whole open runs under the lock, so no entry is written while the file and the header are
    // being set up.
    std::lock_guard lock(m_lock);
    // Results: -3 already open; -1 bad name or mode; -2 the file cannot be opened, is not a
    // regular file or cannot be emptied; 0 opened with the header written.
    if (m_open)
        return -3;
    // A mode outside 1-4 can only come from a hand-edited setting; opening the file without
    // emptying it and without moving to its end would overwrite the start of the old log.
    if (fileName.empty() || fileName.find(L'\0') != std::wstring::npos || mode < Overwrite ||
        mode > AppendDebug)
        return -1;

    const std::string path = WideToUtf8(fileName);
    // No link is followed and nothing but a regular file is written (a FIFO would block the open,
    // hence O_NONBLOCK); the file is emptied only after that check.
    platform::CUniqueFd file(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!file.IsValid())
        return -2;
    struct stat status
    {
    };
    if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return -2;
    // The overwrite modes empty the file; the append modes keep it.
    const bool append = mode == Append || mode == AppendDebug;
    if (!append && ftruncate(file.Get(), 0) != 0)
        return -2;

    m_file = std::move(file);
    IndentLevel = 0;
    m_open = 1;
    m_mode = mode;
    // The file is not opened with O_APPEND, so the offset is moved to its end once. A non-empty
    // old log then gets two "|" lines that separate it from the new header.
    if (append) {
        const off_t end = lseek(m_file.Get(), 0, SEEK_END);
        if (end > 0)
            platform::WriteAll(m_file.Get(), "|\r\n|\r\n", 6);
    }
    // Header lines go through WriteLineLocked directly, so they carry no time stamp and no indent.
    WriteHeaderLocked(mode, programName, majorVersion, minorVersion, authorName, authorSite, compilationDate,
                      compilationTime);
    return 0;
}

void CLogFile::WriteHeaderLocked(LogMode mode, const std::wstring& programName,
                                 const std::wstring& majorVersion, const std::wstring& minorVersion,
                                 const std::wstring& authorName, const std::wstring& authorSite,
                                 const std::wstring& compilationDate, const std::wstring& compilationTime)
{
    const std::string rule(92, '-');
    WriteLineLocked(rule);
    if (IsDebug(mode))
        WriteLineLocked("Debug mode");
    WriteLineLocked("Program:           " + WideToUtf8(programName) + " " + WideToUtf8(majorVersion) + "." +
                    WideToUtf8(minorVersion) + " [" + WideToUtf8(compilationDate) + " " +
                    WideToUtf8(compilationTime) + "] / " + WideToUtf8(authorName) + " [" +
                    WideToUtf8(authorSite) + "]");

    const platform::CalendarTime now = platform::CurrentLocalTime();
    char dateLine[96];
    // Fields are zero-padded and ordered day.month.year; e.g. day 5 and month 3 give "05.03."
    // before the four-digit year.
    std::snprintf(dateLine, sizeof dateLine, "Current date/time: %02d.%02d.%04d %02d:%02d:%02d", now.day,
                  now.month, now.year, now.hour, now.minute, now.second);
    WriteLineLocked(dateLine);

    std::wstring version;
    GetWindowsVersionText(version);
    WriteLineLocked("Windows version:   " + WideToUtf8(version));

    const std::string userLocale = platform::UserLocaleName();
    // The language line is left out when no user locale name is known; the country fields still
    // appear with empty territories.
    if (!userLocale.empty())
        WriteLineLocked("Windows language:  " + userLocale);
    WriteLineLocked("Locale:            System Country: " + CountryText(platform::SystemLocaleName()) +
                    ", User Country: " + CountryText(userLocale) +
                    ", Geo: " + platform::SplitLocaleName(userLocale).territory + " (0x0)");
    WriteLineLocked(rule);
}

void CLogFile::Close()
{
    std::lock_guard lock(m_lock);
    if (!m_open)
        return;
    // Releasing the descriptor ends writing; m_open is what every writer checks.
    m_file.Reset();
    m_open = 0;
}

void CLogFile::SetMode(LogMode mode)
{
    std::lock_guard lock(m_lock);
    // The change is logged, as an ordinary entry, only when debug output is switched on or off.
    // For example, Overwrite to AppendDebug logs "Debug mode enabled.", while Overwrite to Append
    // logs nothing; the mode is stored even when the log is closed.
    const bool wasDebug = IsDebug(m_mode);
    if (wasDebug != IsDebug(mode))
        WriteEntryLocked(IsDebug(mode) ? "Debug mode enabled." : "Debug mode disabled.");
    m_mode = mode;
}

bool CLogFile::IsDebugMode() const
{
    return IsDebug(m_mode);
}

bool CLogFile::IsOpen() const
{
    return m_open != 0;
}

void CLogFile::Printf(const char* format, ...)
{
    // This check only skips the formatting early; Write checks m_open again under the lock.
    if (!m_open || format == nullptr)
        return;
    std::string text(FormatBufferSize, '\0');
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf returns the length the full text needs, so a result at or above the buffer size
    // means the text was cut.
    const int length = std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    // An entry that does not fit is dropped, never written cut short.
    if (length < 0 || static_cast<size_t>(length) >= FormatBufferSize)
        return;
    text.resize(static_cast<size_t>(length));
    Write(text);
}

void CLogFile::PrintfW(const wchar_t* format, ...)
{
    if (!m_open || format == nullptr)
        return;
    std::wstring text(FormatBufferSize, L'\0');
    va_list arguments;
    va_start(arguments, format);
    // vswprintf gives -1 both when the text does not fit and on an encoding error.
    const int length = std::vswprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    text.resize(static_cast<size_t>(length));
    WriteW(text);
}

void CLogFile::HexDump(const void* bytes, uint32_t count)
{
    if (!m_open || bytes == nullptr)
        return;
    static const char hexDigits[] = "0123456789abcdef";
    const auto* data = static_cast<const unsigned char*>(bytes);
    // Each line holds up to 16 bytes: hex pairs at columns i*3, a '|' in place of the blank after
    // bytes 3, 7 and 11, padding to column 52, then one character per byte from ToPrintableChar.
    for (uint32_t lineStart = 0; lineStart < count; lineStart += 16) {
        const uint32_t lineLength = count - lineStart < 16 ? count - lineStart : 16;
        // Example: a last line with the two bytes 41 42 gives "41 42" and blanks up to column 52,
        // so the character column of a short line stays aligned. A count of 0 writes no line.
        std::string line(52, ' ');
        for (uint32_t i = 0; i < lineLength; ++i) {
            const unsigned char byte = data[lineStart + i];
            line[i * 3] = hexDigits[byte >> 4];
            line[i * 3 + 1] = hexDigits[byte & 0x0F];
            if (i == 3 || i == 7 || i == 11)
                line[i * 3 + 2] = '|';
        }
        for (uint32_t i = 0; i < lineLength; ++i)
            line += ToPrintableChar(static_cast<char>(data[lineStart + i]));
        Write(line);
    }
}

void CLogFile::Indent()
{
    // compare_exchange_weak reloads level on failure, so the loop retries with the current value
    // until it stores level + 1 or finds 255; the level never wraps.
    uint8_t level = IndentLevel.load();
    while (level < 255 && !IndentLevel.compare_exchange_weak(level, static_cast<uint8_t>(level + 1))) {
    }
}

void CLogFile::Unindent()
{
    uint8_t level = IndentLevel.load();
    // The same loop downward; at 0 it stops, so extra Unindent calls have no effect.
    while (level > 0 && !IndentLevel.compare_exchange_weak(level, static_cast<uint8_t>(level - 1))) {
    }
}

void CLogFile::Write(const std::string& text)
{
    std::lock_guard lock(m_lock);
    WriteEntryLocked(text);
}

void CLogFile::WriteW(const std::wstring& text)
{
    // The converted text is dropped at the same limit as Printf's buffer.
    const std::string converted = WideToUtf8(text);
    if (converted.size() >= FormatBufferSize)
        return;
    Write(converted);
}

void CLogFile::WriteEntryLocked(const std::string& text)
{
    if (!m_open)
        return;
    uint8_t level = IndentLevel.load();
    // The reset comes before the empty and length checks, so even an entry that is dropped clears
    // a runaway indent.
    if (level > IndentResetAbove) {
        IndentLevel = 0;
        level = 0;
    }
    // Empty entries and entries over LongestEntryText are not written.
    if (text.empty() || text.size() > LongestEntryText)
        return;
    const platform::CalendarTime now = platform::CurrentLocalTime();
    char stamp[32];
    // Example: level 2 and "Loaded" at 14:03:09 give "14:03:09 | \t\tLoaded".
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d | ", now.hour, now.minute, now.second);
    std::string line = stamp;
    line.append(level, '\t');
    line += text;
    WriteLineLocked(line);
}

void CLogFile::WriteLineLocked(const std::string& text)
{
    if (!m_open)
        return;
    // One write per line, so a line is never split between threads or processes.
    std::string line = text;
    line += "\r\n";
    // Failed writes are ignored: the next entry is tried as usual.
    platform::WriteAll(m_file.Get(), line.data(), line.size());
}
