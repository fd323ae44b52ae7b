#pragma once

// A label showing a small HTML text whose "app:NAME" links call the window back.
//
//   auto* label = new CRichTextLabel(page);
//   label->SetHtml(QStringLiteral("<font face=\"Arial\" size=\"+4\"><a href=\"app:Fast\">%1</a></font>")
//                      .arg(fastTitle.toHtmlEscaped()));
//   label->OnAppLink(QStringLiteral("Fast"), [this] { ChooseMethod(0); });
//   connect(label, &CRichTextLabel::appLinkActivated, this, ...);   // or the signal
//
// Link names compare without case. http and https links open through the desktop interface.
// <font size> is mapped to point sizes relative to the label's font, so that sizes beyond Qt's
// seven levels ("+4" against "+6") still differ. The height follows the width (word wrap).

#include <QLabel>

#include <functional>
#include <vector>

class CRichTextLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CRichTextLabel(QWidget* parent = nullptr);

    void SetHtml(const QString& html);
    // Calls the handler when the link "app:<name>" is activated.
    void OnAppLink(const QString& name, std::function<void()> handler);

    // The HTML with every <font size="N|+N|-N"> turned into an explicit point size, from the given
    // base size (the HTML level 3).
    static QString MapFontSizes(const QString& html, qreal basePointSize);
    // The point size of an HTML font size value: absolute levels 1..7 and relative ones from 3; the
    // scale goes on past level 7 so that every step stays visible.
    static qreal PointSizeForLevel(const QString& sizeValue, qreal basePointSize);

signals:
    // The name after "app:", as written in the link.
    void appLinkActivated(const QString& name);

private:
    void OnLinkActivated(const QString& link);

    std::vector<std::pair<QString, std::function<void()>>> m_handlers;
};
