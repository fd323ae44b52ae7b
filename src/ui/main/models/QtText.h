#pragma once

#include <QString>
#include <string>

// Wide texts of the core and Qt's texts, converted at the boundary.
inline QString ToQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

inline std::wstring ToWString(const QString& text)
{
    return text.toStdWString();
}
