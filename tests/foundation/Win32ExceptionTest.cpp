/*
 * Tests how processor faults become Windows-style exception objects. win32_exception and
 * access_violation carry codes and descriptions, FaultRecordFromSignal turns a POSIX signal into a
 * fault record, and TranslateSeException throws the matching class. LogGuardedException writes a
 * log entry for the exception being handled, and InstallSeTranslator makes real faults on a thread
 * catchable. The helpers at the top cause genuine faults, which the RealFaults tests provoke on
 * threads that installed the translator and on one that did not.
 */
#include "foundation/Win32Exception.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <thread>

#include "foundation/LogFile.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Faults raised the way damaged data raises them; volatile so that the compiler keeps them, and
// without the sanitizer's null check, which would end the test before the processor faults.
__attribute__((noinline, no_sanitize("undefined"))) int ReadThroughNull()
{
    volatile int* volatile pointer = nullptr;
    // The read hits address 0, which the RealFaults test expects to see as a read with bad_address
    // 0.
    return *pointer;
}

__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull()
{
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

__attribute__((noinline)) int DivideByZero()
{
    // Through the instruction itself, so that no sanitizer check stands before it.
    int quotient = 7;
    int remainder = 0;
    const int divisor = 0;
    // cltd sign-extends the 7 in eax into edx, and idivl by a register holding 0 raises the
    // integer division fault that maps to 0xC0000094.
    asm volatile("cltd\n\tidivl %2" : "+a"(quotient), "=&d"(remainder) : "r"(divisor));
    return quotient + remainder;
}

__attribute__((noinline)) void IllegalInstruction()
{
    // ud2 is defined as an invalid instruction and raises SIGILL, which maps to 0xC000001D and the
    // generic description.
    asm volatile("ud2");
}

// The log entry that a guarded block writes for the exception the action throws.
std::string EntryFor(void (*action)())
{
    // The log name holds the test name and the process id, so runs in separate processes don't
    // share a file.
    const fs::path path =
        ondrevo::test::BuildScratchDir() /
        ("seh-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
         std::to_string(getpid()) + ".log");
    EXPECT_EQ(theLog.Open(path.wstring(), Overwrite, L"P", L"1", L"0", L"A", L"S", L"D", L"T"), 0);
    try {
        action();
    } catch (...) {
        // Called inside the catch block, LogGuardedException finds the exception in flight by
        // itself; the string is the label that opens the entry.
        LogGuardedException("DetectFileType");
    }
    theLog.Close();
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    fs::remove(path);
    const std::string all = text.str();
    // The entry starts after the last rule of 92 dashes and its CRLF, 94 chars in all; its first
    // 11 chars are a time stamp and are cut off.
    const size_t ruleEnd = all.rfind(std::string(92, '-') + "\r\n");
    std::string entry = all.substr(ruleEnd + 94);
    return entry.size() < 11 ? entry : entry.substr(11); // without the time stamp
}

TEST(Win32Exception, DescriptionsAndFields)
{
    const struct
    {
        uint32_t code;
        const char* what;
    } cases[] = {{0xC0000005, "Access violation"},
                 {0xC000008E, "Division by zero"},
                 {0xC0000094, "Division by zero"},
                 {0xC000001D, "Win32 exception"},
                 {0x12345678, "Win32 exception"}};
    // 0xC000008E and 0xC0000094 both read as division by zero; other codes, 0xC000001D among them,
    // get the generic text.
    for (const auto& c : cases)
        EXPECT_STREQ(win32_exception(c.code, 0x401000).what(), c.what) << std::hex << c.code;

    // The arguments are where, is_write and bad_address, in that order, as the accessors show.
    const access_violation violation(0x7f0000001234, true, 0xdeadbeef00);
    EXPECT_EQ(violation.code(), 0xC0000005u);
    EXPECT_EQ(violation.where(), 0x7f0000001234u);
    EXPECT_TRUE(violation.is_write());
    EXPECT_EQ(violation.bad_address(), 0xdeadbeef00u);

    ondrevo::platform::FaultRecord record;
    record.code = 0xC0000005;
    record.badAddress = 8;
    // The first argument decides the class: 0xC0000094 gives a plain win32_exception with that
    // code, even though record.code is still 0xC0000005.
    EXPECT_THROW(TranslateSeException(record.code, record), access_violation);
    try {
        TranslateSeException(0xC0000094, record);
    } catch (const access_violation&) {
        ADD_FAILURE() << "only code 0xC0000005 is an access violation";
    } catch (const win32_exception& e) {
        EXPECT_EQ(e.code(), 0xC0000094u);
    }
}

TEST(Win32Exception, CatchConventionEntries)
{
    // An access violation logs its place, read or write, and the bad address. Other codes log the
    // description, the code in lowercase hex and the place. An exception of neither kind gives a
    // one-line entry with no blank line after it.
    EXPECT_EQ(EntryFor([] { throw access_violation(0x7f00001000, false, 0); }),
              "DetectFileType: Access violation at 0x7f00001000: Bad read on 0x0\r\n\r\n");
    EXPECT_EQ(EntryFor([] { throw access_violation(0x1000, true, 0x10); }),
              "DetectFileType: Access violation at 0x1000: Bad write on 0x10\r\n\r\n");
    EXPECT_EQ(EntryFor([] { throw win32_exception(0xC0000094, 0x2000); }),
              "DetectFileType: Division by zero (code 0xc0000094) at 0x2000\r\n\r\n");
    EXPECT_EQ(EntryFor([] { throw win32_exception(0xC000001D, 0x3000); }),
              "DetectFileType: Win32 exception (code 0xc000001d) at 0x3000\r\n\r\n");
    EXPECT_EQ(EntryFor([] { throw std::bad_alloc(); }), "DetectFileType: Unknown exception\r\n");
}

TEST(Win32Exception, SignalsMapToWindowsCodes)
{
    using ondrevo::platform::FaultRecordFromSignal;
    // Arguments are signal, signal code, bad address, instruction address and write flag. SIGSEGV
    // becomes 0xC0000005, SIGFPE is split by its code into integer and floating-point division,
    // and SIGILL becomes 0xC000001D.
    EXPECT_EQ(FaultRecordFromSignal(SIGSEGV, SEGV_MAPERR, 0, 0x10, true).code, 0xC0000005u);
    EXPECT_TRUE(FaultRecordFromSignal(SIGSEGV, SEGV_MAPERR, 0, 0x10, true).isWrite);
    EXPECT_EQ(FaultRecordFromSignal(SIGBUS, BUS_ADRERR, 0x40, 0x10, false).badAddress, 0x40u);
    EXPECT_EQ(FaultRecordFromSignal(SIGFPE, FPE_INTDIV, 0, 0x10, false).code, 0xC0000094u);
    EXPECT_EQ(FaultRecordFromSignal(SIGFPE, FPE_FLTDIV, 0, 0x10, false).code, 0xC000008Eu);
    EXPECT_EQ(FaultRecordFromSignal(SIGILL, ILL_ILLOPN, 0, 0x10, false).code, 0xC000001Du);
    EXPECT_EQ(FaultRecordFromSignal(SIGFPE, FPE_INTDIV, 0, 0x10, false).where, 0x10u);
}

TEST(RealFaults, BecomeExceptionsOnAGuardedThread)
{
    std::thread guarded([] {
        // The translator is installed on the very thread that faults; the last test shows that a
        // thread without it is not rescued.
        InstallSeTranslator();
        try {
            ReadThroughNull();
            ADD_FAILURE() << "the read went through";
        } catch (const access_violation& e) {
            EXPECT_FALSE(e.is_write());
            EXPECT_EQ(e.bad_address(), 0u);
            // where is the address of the faulting instruction, never 0 here, while bad_address is
            // the null that was read.
            EXPECT_NE(e.where(), 0u);
        }
        try {
            WriteThroughNull();
            ADD_FAILURE() << "the write went through";
        } catch (const access_violation& e) {
            EXPECT_TRUE(e.is_write());
        }
        try {
            DivideByZero();
            ADD_FAILURE() << "the division went through";
        } catch (const access_violation&) {
            ADD_FAILURE() << "a division is no access violation";
        } catch (const win32_exception& e) {
            EXPECT_EQ(e.code(), 0xC0000094u);
            EXPECT_STREQ(e.what(), "Division by zero");
        }
        try {
            IllegalInstruction();
            ADD_FAILURE() << "the instruction ran";
        } catch (const win32_exception& e) {
            EXPECT_STREQ(e.what(), "Win32 exception");
        }
    });
    guarded.join();
}

TEST(RealFaults, RepeatedFaultsOnTwoThreadsRunDestructors)
{
    // Two threads each fault 50 times, alternating a null read with a division, and catch through
    // the base class win32_exception. 100 catches and 100 destructor runs show that repeated
    // translated faults unwind the locals of the try block on both threads.
    std::atomic<int> destroyed{0};
    std::atomic<int> caught{0};
    struct Guard
    {
        std::atomic<int>* counter;
        ~Guard() { ++*counter; }
    };
    auto work = [&] {
        InstallSeTranslator();
        for (int i = 0; i < 50; ++i) {
            try {
                Guard guard{&destroyed};
                if (i % 2 == 0)
                    ReadThroughNull();
                else
                    DivideByZero();
            } catch (const win32_exception&) {
                ++caught;
            }
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(caught, 100);
    EXPECT_EQ(destroyed, 100);
}

TEST(RealFaults, AThreadWithoutTheTranslatorStillDies)
{
    // The fault ends the process as before: by the signal, or by the address sanitizer's report.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::thread guarded([] { InstallSeTranslator(); }); // the handler is in place for the process
    guarded.join();
    // The main thread never called InstallSeTranslator, so its null read is not turned into an
    // exception.
    EXPECT_DEATH(ReadThroughNull(), "");
}

} // namespace
