#pragma once

#include <QString>

// The formatted texts the wizard pages share. Texts are HTML-escaped before they are put in.

// "<font face="Arial" size="N" color="#000000"><b>text</b></font>"
QString TitleHtml(const QString& size, const QString& text);
// A bold blue "app:" link: <font color="#0000FF"><b><a href="app:NAME">text</a></b></font>, in a
// given size when size is not empty.
QString AppLinkHtml(const QString& name, const QString& text, const QString& size = {});
// The title size of the pages: smaller in languages whose texts run long.
QString PageTitleSize(bool smallInFrench);
