#include "ui/kits/Desktop.h"

#include "ui/kits/QtDesktop.h"

namespace {

IDesktop* g_installed = nullptr;

IDesktop& QtDesktop()
{
    static CQtDesktop desktop;
    return desktop;
}

} // namespace

IDesktop& Desktop()
{
    return g_installed != nullptr ? *g_installed : QtDesktop();
}

IDesktop* SetDesktop(IDesktop* desktop)
{
    IDesktop* previous = g_installed != nullptr ? g_installed : &QtDesktop();
    g_installed = desktop;
    return previous;
}
