#pragma once

#include <thread>

#include "engine/complete/FastPassSignal.h"

class CRawClusterPass;
struct RawPassFindings;

// Runs a logical disk's raw pass on a thread of its own while the scanning thread runs the fast
// pass, so that the volume is read from the moment the disk is open. The scanning thread tells it
// when the fast pass has ended and then waits for it; whichever other way the scanning thread leaves
// (a cancel, a failure), the owner abandons the raw pass and waits for its thread all the same.
class CRawPassThread
{
public:
    CRawPassThread(CRawClusterPass& pass, RawPassFindings& findings);
    // Abandons the raw pass unless it was finished, and waits for its thread.
    ~CRawPassThread();
    CRawPassThread(const CRawPassThread&) = delete;
    CRawPassThread& operator=(const CRawPassThread&) = delete;

    // False when no thread can be had: the raw pass is then run after the fast pass.
    bool Start();
    bool IsRunning() const { return m_thread.joinable(); }
    // The fast pass has ended (what it found is complete): the raw pass finishes with it, and this
    // returns once it has.
    void FinishAfterFastPass();

private:
    void Run();

    CRawClusterPass& m_pass;
    RawPassFindings& m_findings;
    CFastPassSignal m_fastPass;
    std::thread m_thread;
};
