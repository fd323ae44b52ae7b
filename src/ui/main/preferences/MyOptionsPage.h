#pragma once

#include <QWidget>

// A page of the preferences sheet: it reads its values when first shown in an opening, writes
// them on OK, and loads its texts from the current language.
class CMyOptionsPage : public QWidget
{
public:
    using QWidget::QWidget;

    virtual QString Title() const = 0;
    virtual void UpdateTexts() {}
    virtual void Initialise() = 0;
    virtual void Apply() = 0;
};
