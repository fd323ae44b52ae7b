#include "platform/CaseMapping.h"

#include <locale.h>
#include <wctype.h>

namespace ondrevo::platform {

namespace {

// Built once and never freed: case mapping may run on any thread up to the very end of the program.
locale_t CaseLocale()
{
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

wchar_t UpperCase(wchar_t c)
{
    const locale_t locale = CaseLocale();
    return static_cast<wchar_t>(locale != nullptr ? towupper_l(static_cast<wint_t>(c), locale)
                                                  : towupper(static_cast<wint_t>(c)));
}

wchar_t LowerCase(wchar_t c)
{
    const locale_t locale = CaseLocale();
    return static_cast<wchar_t>(locale != nullptr ? towlower_l(static_cast<wint_t>(c), locale)
                                                  : towlower(static_cast<wint_t>(c)));
}

} // namespace ondrevo::platform
