#pragma once

// Texts across the Qt boundary: the core's wide texts and the language texts as QString.
//
//   label->setText(LanguageText("mdReady"));
//   const std::wstring path = WideFromQString(edit->text());

#include <QString>

#include <string>

QString QStringFromWide(const std::wstring& text);
std::wstring WideFromQString(const QString& text);
// The text of a string id in the current language (theLanguageManager).
QString LanguageText(const char* id);
