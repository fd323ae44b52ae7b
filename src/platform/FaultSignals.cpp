/*
 * Turns synchronous hardware-fault signals on opted-in threads into calls of a per-thread
 * translator that is expected to throw. A single process-wide handler is installed once for
 * SIGSEGV, SIGBUS, SIGFPE and SIGILL, and the actions it replaced are saved. On each signal the
 * handler reads the thread's translator, builds a FaultRecord from the signal information and the
 * CPU context, and calls the translator. When the thread has no translator, or the signal was sent
 * rather than caused by a fault, the signal goes to the saved action instead.
 */
#include "platform/FaultSignals.h"

#include <signal.h>
#include <ucontext.h>

#include <mutex>

namespace ondrevo::platform {

namespace {

constexpr uint32_t AccessViolation = 0xC0000005;
constexpr uint32_t IllegalInstruction = 0xC000001D;
constexpr uint32_t FloatDivideByZero = 0xC000008E;
constexpr uint32_t FloatInvalidOperation = 0xC0000090;
constexpr uint32_t FloatOverflow = 0xC0000091;
constexpr uint32_t IntegerDivideByZero = 0xC0000094;
constexpr uint32_t IntegerOverflow = 0xC0000095;

constexpr int TranslatedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Filled by InstallHandlersOnce in the same order as TranslatedSignals, so SignalIndex finds a
// signal's previous action by its position.
struct sigaction previousActions[4];

// Thread-local, so installing a translator on one thread leaves the faults of other threads to the
// previous actions.
thread_local FaultTranslator threadTranslator = nullptr;

int SignalIndex(int signal)
{
    for (int i = 0; i < 4; ++i)
        if (TranslatedSignals[i] == signal)
            return i;
    return -1;
}

// A thread without a translator gets what it would have had without us.
void PassOn(int signal, siginfo_t* info, void* context)
{
    const int index = SignalIndex(signal);
    const struct sigaction& previous = previousActions[index];
    // A previous SA_SIGINFO handler is called with the original arguments; a plain handler gets
    // only the signal number.
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // The default action: a fault re-raises itself when the instruction runs again; a signal sent
    // by another process is raised once more.
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (info == nullptr || info->si_code <= 0)
        raise(signal);
}

void OnFault(int signal, siginfo_t* info, void* context)
{
    const FaultTranslator translator = threadTranslator;
    // An si_code at or below zero marks a signal sent by kill, sigqueue or raise rather than
    // raised by a fault, so such a signal is never translated.
    if (translator == nullptr || info == nullptr || info->si_code <= 0) {
        PassOn(signal, info, context);
        return;
    }
    uintptr_t instruction = 0;
    bool isWrite = false;
#if defined(__x86_64__)
    const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
    instruction = static_cast<uintptr_t>(machine->gregs[REG_RIP]);
    // Bit 1 of the page-fault error code marks a write.
    isWrite = signal == SIGSEGV && (machine->gregs[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
    // On aarch64 only the instruction address is read, and isWrite stays false.
    instruction = static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#endif
    translator(FaultRecordFromSignal(signal, info->si_code, reinterpret_cast<uintptr_t>(info->si_addr),
                                     instruction, isWrite));
}

void InstallHandlersOnce()
{
    static std::once_flag installed;
    // The process-wide handlers are set only on the first call. Later calls, on any thread, only
    // set that thread's translator, and the saved previous actions stay those found at the first
    // install.
    std::call_once(installed, [] {
        struct sigaction action
        {
        };
        action.sa_sigaction = OnFault;
        // SA_NODEFER: the handler leaves by an exception, never by returning, so the signal must not
        // stay blocked or the thread's next fault would end the program.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 4; ++i)
            sigaction(TranslatedSignals[i], &action, &previousActions[i]);
    });
}

} // namespace

FaultRecord FaultRecordFromSignal(int signal, int signalCode, uintptr_t dataAddress, uintptr_t instruction,
                                  bool isWrite)
{
    FaultRecord record;
    record.where = instruction;
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
        record.code = AccessViolation;
        record.isWrite = isWrite;
        record.badAddress = dataAddress;
        break;
    case SIGFPE:
        // For example, SIGFPE with FPE_INTDIV gives IntegerDivideByZero. Any code not listed, such
        // as FPE_FLTINV or FPE_FLTUND, falls to FloatInvalidOperation, and the outer default gives
        // SIGILL IllegalInstruction.
        switch (signalCode) {
        case FPE_INTDIV:
            record.code = IntegerDivideByZero;
            break;
        case FPE_INTOVF:
            record.code = IntegerOverflow;
            break;
        case FPE_FLTDIV:
            record.code = FloatDivideByZero;
            break;
        case FPE_FLTOVF:
            record.code = FloatOverflow;
            break;
        default:
            record.code = FloatInvalidOperation;
            break;
        }
        break;
    default:
        record.code = IllegalInstruction;
        break;
    }
    return record;
}

void InstallFaultTranslator(FaultTranslator translator)
{
    InstallHandlersOnce();
    threadTranslator = translator;
}

} // namespace ondrevo::platform
