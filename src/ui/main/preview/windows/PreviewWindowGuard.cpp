/*
 * Runs a loading step so that any exception, including a translated processor fault, is logged and
 * gives -2.
 */
#include "ui/main/preview/windows/PreviewWindowGuard.h"

#include "foundation/Win32Exception.h"

int RunGuardedCreate(const char* className, const std::function<int()>& step)
{
    InstallSeTranslator();
    try {
        return step();
    } catch (...) {
        LogGuardedException(className);
        return -2;
    }
}
