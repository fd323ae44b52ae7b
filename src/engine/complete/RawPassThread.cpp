#include "engine/complete/RawPassThread.h"

#include <system_error>

#include "engine/complete/RawClusterPass.h"
#include "foundation/Win32Exception.h"

CRawPassThread::CRawPassThread(CRawClusterPass& pass, RawPassFindings& findings)
    : m_pass(pass), m_findings(findings)
{
}

CRawPassThread::~CRawPassThread()
{
    m_fastPass.Abandon();
    if (m_thread.joinable())
        m_thread.join();
}

bool CRawPassThread::Start()
{
    try {
        m_thread = std::thread(&CRawPassThread::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CRawPassThread::FinishAfterFastPass()
{
    m_fastPass.End();
    if (m_thread.joinable())
        m_thread.join();
}

void CRawPassThread::Run()
{
    // A search thread like the scanning one: a processor fault costs the cluster it came from.
    InstallSeTranslator();
    try {
        m_pass.Run(m_findings, &m_fastPass);
    } catch (...) {
        // Nothing leaves the thread. What the pass found may not have been sorted by the fast
        // pass's findings: none of it is reported, rather than a file twice.
        LogGuardedException("Raw Search");
        m_findings = RawPassFindings{};
    }
}
