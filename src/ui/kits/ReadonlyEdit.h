#pragma once

// Text views the user can neither change, select nor point into; the wheel still scrolls them.
//
//   auto* text = new CReadonlyEdit(page);       // plain text
//   text->setPlainText(preview);
//   auto* rich = new CReadonlyRichEditCtrl(page);
//   rich->document()->...;

#include <QPlainTextEdit>
#include <QTextEdit>

class CReadonlyEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CReadonlyEdit(QWidget* parent = nullptr);
};

class CReadonlyRichEditCtrl : public QTextEdit
{
    Q_OBJECT

public:
    explicit CReadonlyRichEditCtrl(QWidget* parent = nullptr);
};

// Makes a text view read-only in that way (used by both classes).
void MakeTextViewReadonly(QAbstractScrollArea& view);
