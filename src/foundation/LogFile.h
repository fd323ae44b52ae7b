#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/UniqueFd.h"

// How the log file is opened and whether callers write their debug lines.
enum LogMode : int32_t {
    Disabled = 0,
    Overwrite = 1,
    OverwriteDebug = 2,
    Append = 3,
    AppendDebug = 4,
};

// The program's one text log (the object theLog). Entries from every thread reach the file whole,
// each with its time stamp and indentation; nothing is buffered. The file is UTF-8 with CR LF line
// ends. It is opened without following a symbolic link, only when it is a regular file, and is
// created readable by its owner alone: it holds the names (and in the debug modes the contents) of
// other users' files.
class CLogFile
{
public:
    CLogFile();
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // 0 opened and header written; -3 already open; -1 empty name or a mode outside 1-4; -2 the
    // file cannot be opened or is not a regular file.
    int Open(const std::wstring& fileName, LogMode mode, const std::wstring& programName,
             const std::wstring& majorVersion, const std::wstring& minorVersion,
             const std::wstring& authorName, const std::wstring& authorSite,
             const std::wstring& compilationDate, const std::wstring& compilationTime);
    void Close();
    void SetMode(LogMode mode);
    bool IsDebugMode() const;
    bool IsOpen() const;

    // Texts from disks are passed as "%s" / "%ls" arguments, never as the format.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintfW(const wchar_t* format, ...);
    void HexDump(const void* bytes, uint32_t count);

    void Indent();
    void Unindent();

    // Public: the stop protocols and the search engine set it straight back to 0. One value for
    // all threads.
    std::atomic<uint8_t> IndentLevel{0};

private:
    void Write(const std::string& text);
    void WriteW(const std::wstring& text);
    // Callers hold m_lock.
    void WriteEntryLocked(const std::string& text);
    void WriteLineLocked(const std::string& text);
    void WriteHeaderLocked(LogMode mode, const std::wstring& programName, const std::wstring& majorVersion,
                           const std::wstring& minorVersion, const std::wstring& authorName,
                           const std::wstring& authorSite, const std::wstring& compilationDate,
                           const std::wstring& compilationTime);

    mutable std::mutex m_lock; // keeps each entry whole across threads
    ondrevo::platform::CUniqueFd m_file;
    std::atomic<int32_t> m_open{0};
    std::atomic<LogMode> m_mode{Disabled};
};

extern CLogFile theLog;
