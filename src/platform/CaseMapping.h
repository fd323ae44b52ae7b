#pragma once

namespace ondrevo::platform {

// Unicode upper- and lower-case of one character, from the C.UTF-8 rules whatever locale the
// process runs in (in the "C" locale the C library maps only ASCII).
wchar_t UpperCase(wchar_t c);
wchar_t LowerCase(wchar_t c);

} // namespace ondrevo::platform
