#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// How the log file is opened and whether callers write their debug lines.
enum LogMode : int32_t {
    Disabled = 0,
    Overwrite = 1,
    OverwriteDebug = 2,
    Append = 3,
    AppendDebug = 4,
};

// The program's one text log (the object theLog). Entries from every thread reach the file whole,
// each with its time stamp and indentation; nothing is buffered.
class CLogFile
{
public:
    CLogFile();
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // 0 opened and header written; -3 already open; -1 empty name; -2 the file cannot be opened.
    int Open(const std::wstring& fileName, LogMode mode, const std::wstring& programName,
             const std::wstring& majorVersion, const std::wstring& minorVersion, const std::wstring& authorName,
             const std::wstring& authorSite, const std::wstring& compilationDate,
             const std::wstring& compilationTime);
    void Close();
    void SetMode(LogMode mode);
    bool IsDebugMode() const;
    bool IsOpen() const;

    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintfW(const wchar_t* format, ...);
    void HexDump(const void* bytes, uint32_t count);

    void Indent();
    void Unindent();

    // Public: the stop protocols and the search engine set it straight back to 0.
    uint8_t IndentLevel = 0;

private:
    void Write(const char* text);
    void WriteW(const wchar_t* text);
    void WriteRaw(const char* text);
    void WriteRawW(const wchar_t* text);

    mutable std::mutex m_lock;  // keeps each entry whole across threads
    int m_fd = -1;
    int32_t m_open = 0;
    LogMode m_mode = Disabled;
};

extern CLogFile theLog;
