/*
 * Turns processor faults reported by the platform layer into C++ exceptions and logs them.
 * InstallSeTranslator registers TranslateFault, which passes each fault record to
 * TranslateSeException; that throws access_violation, with the bad address and the access kind, or
 * win32_exception. A guarded block's catch (...) then calls LogGuardedException.
 */
#include "foundation/Win32Exception.h"

#include "foundation/LogFile.h"

namespace {

constexpr uint32_t AccessViolationCode = 0xC0000005;

const char* DescriptionOf(uint32_t code)
{
    switch (code) {
    case AccessViolationCode:
        return "Access violation";
    // Both codes share one description; the exact code is still kept in the exception and printed
    // in the log.
    case 0xC000008E:
    case 0xC0000094:
        return "Division by zero";
    default:
        return "Win32 exception";
    }
}

void TranslateFault(const ondrevo::platform::FaultRecord& record)
{
    TranslateSeException(record.code, record);
}

} // namespace

win32_exception::win32_exception(uint32_t code, uintptr_t where)
    : m_what(DescriptionOf(code)), m_where(where), m_code(code)
{
}

const char* win32_exception::what() const noexcept
{
    return m_what;
}

access_violation::access_violation(uintptr_t where, bool isWrite, uintptr_t badAddress)
    : win32_exception(AccessViolationCode, where), m_isWrite(isWrite), m_badAddress(badAddress)
{
}

void TranslateSeException(uint32_t code, const ondrevo::platform::FaultRecord& record)
{
    if (code == AccessViolationCode)
        throw access_violation(record.where, record.isWrite, record.badAddress);
    throw win32_exception(code, record.where);
}

void InstallSeTranslator()
{
    ondrevo::platform::InstallFaultTranslator(TranslateFault);
}

void LogGuardedException(const char* operation)
{
    // The first two forms end in CR LF of their own, so an empty line follows them in the log.
    try {
        // Rethrowing the exception being handled lets the clauses below sort it by type;
        // access_violation must come before its base class or the win32_exception clause would
        // take it.
        throw;
    } catch (const access_violation& e) {
        theLog.Printf("%s: %s at 0x%llx: Bad %s on 0x%llx\r\n", operation, e.what(),
                      static_cast<unsigned long long>(e.where()), e.is_write() ? "write" : "read",
                      static_cast<unsigned long long>(e.bad_address()));
    } catch (const win32_exception& e) {
        theLog.Printf("%s: %s (code 0x%x) at 0x%llx\r\n", operation, e.what(), e.code(),
                      static_cast<unsigned long long>(e.where()));
    } catch (...) {
        theLog.Printf("%s: Unknown exception", operation);
    }
}
