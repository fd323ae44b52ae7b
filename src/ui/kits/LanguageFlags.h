#pragma once

#include <QIcon>

#include <string>

// The flag shown beside a language in the Language menus, drawn for this program at 16 x 16 (a
// 16 x 11 flag centred). A language without a known flag gets a grey one.
QIcon LanguageFlagIcon(const std::wstring& englishName);
