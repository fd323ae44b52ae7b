#pragma once

#include <cstdint>

namespace ondrevo::platform {

// What the processor reported about a fault, in the terms of the Windows exception codes that the
// rest of the program uses.
struct FaultRecord
{
    uint32_t code = 0;        // 0xC0000005 access violation, 0xC0000094 integer division by zero...
    uintptr_t where = 0;      // address of the faulting instruction
    bool isWrite = false;     // access violations: the failed access was a write
    uintptr_t badAddress = 0; // access violations: the address the access tried to reach
};

// Called on the faulting thread, inside the signal handler; it must leave by throwing.
using FaultTranslator = void (*)(const FaultRecord& record);

// Makes SIGSEGV, SIGBUS, SIGFPE and SIGILL raised by the calling thread reach the translator, which
// turns them into C++ exceptions. The code between the fault and its catch must be built with
// -fnon-call-exceptions. Other threads keep the handling they had (the default action, or a
// sanitizer's report). Stays in force until the thread ends.
void InstallFaultTranslator(FaultTranslator translator);

// The fault as the processor reports it, from a signal and its information (for tests and for the
// handler).
FaultRecord FaultRecordFromSignal(int signal, int signalCode, uintptr_t dataAddress, uintptr_t instruction,
                                  bool isWrite);

} // namespace ondrevo::platform
