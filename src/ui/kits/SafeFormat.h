#pragma once

// Language texts that carry a value ("About %s") are never used as printf formats: each "%s" takes
// the next argument, "%%" becomes "%", and nothing else is interpreted. A text without "%s" stays as
// it is; a "%s" beyond the arguments given is left in place.
//
//   setWindowTitle(SafeFormat(LanguageText("adAbout"), {programName}));

#include <QString>
#include <QStringList>

QString SafeFormat(const QString& text, const QStringList& arguments);
