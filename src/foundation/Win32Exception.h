#pragma once

#include <cstdint>
#include <exception>

#include "platform/FaultSignals.h"

// A processor exception (an access violation, a division by zero...) raised while data from a disk
// was parsed, turned into an ordinary exception that the parsing code catches.
class win32_exception : public std::exception
{
public:
    win32_exception(uint32_t code, uintptr_t where);
    const char* what() const noexcept override;
    uintptr_t where() const { return m_where; }
    uint32_t code() const { return m_code; }

private:
    const char* m_what;
    uintptr_t m_where;
    uint32_t m_code;
};

// An access violation (code 0xC0000005): which address was read or written.
class access_violation : public win32_exception
{
public:
    access_violation(uintptr_t where, bool isWrite, uintptr_t badAddress);
    bool is_write() const { return m_isWrite; }
    uintptr_t bad_address() const { return m_badAddress; }

private:
    bool m_isWrite;
    uintptr_t m_badAddress;
};

// Throws access_violation for code 0xC0000005 and win32_exception for every other code.
[[noreturn]] void TranslateSeException(uint32_t code, const ondrevo::platform::FaultRecord& record);

// Makes processor faults of the calling thread arrive as the exceptions above. Called first thing by
// each thread that parses data inside guarded blocks; never undone. A safety net only: parsers
// check their bounds and never count on it.
void InstallSeTranslator();

// Writes the log entry of a guarded block for the exception being handled; call it inside a
// catch (...) handler. The entry begins with the guarded operation's name ("DetectFileType").
void LogGuardedException(const char* operation);
