/*
 * Builds a modal help dialog on the '*' and '?' wildcards, holding no state and changing nothing.
 * A grid inside a group box takes the intro text, then rows for each wildcard's mark, meaning and
 * example with spacers between them, and a Close button that accepts.
 */
#include "ui/main/filter/FilterOptionsInfoDlg.h"

#include "foundation/LanguageManager.h"
#include "ui/kits/QtText.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* HtmlLabel(const QString& html)
{
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

CFilterOptionsInfoDlg::CFilterOptionsInfoDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(LanguageText("foidFilenameMaskInformation"));

    auto* group = new QGroupBox;
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(5);
    grid->setColumnStretch(1, 1);
    // The intro spans both columns; row 1 below it is a 10-pixel spacer.
    grid->addWidget(HtmlLabel(LanguageText("foidThisSpecialCharactersCanBeUsedToDefineFilenameMask")), 0, 0,
                    1, 2);
    grid->setRowMinimumHeight(1, 10);

    struct Block
    {
        const char* mark;
        QString meaning;
        QString example;
    };
    const Block blocks[] = {
        {"<b>*</b>", LanguageText("foidWillMatchAnySequenceOfCharacters"), LanguageText("foidJpgWillMatch")},
        {"<b>?</b>", LanguageText("foidWillMatchASingleCharacter"), LanguageText("foidPhotoJpgWillMatch")}};
    // Each block takes three rows: mark and meaning, example, then a spacer. The two blocks fill
    // rows 2-7, so Close lands in row 8.
    int row = 2;
    for (const Block& block : blocks) {
        // The marks are fixed HTML; meanings and examples come from the language texts.
        grid->addWidget(HtmlLabel(QString::fromLatin1(block.mark)), row, 0, Qt::AlignTop);
        grid->addWidget(HtmlLabel(block.meaning), row, 1);
        ++row;
        grid->addWidget(HtmlLabel(LanguageText("foidExample")), row, 0, Qt::AlignTop);
        grid->addWidget(HtmlLabel(block.example), row, 1);
        ++row;
        grid->setRowMinimumHeight(row++, 10);
    }

    auto* close = new QPushButton(LanguageText("foidClose"));
    close->setDefault(true);
    // Close accepts, which ends exec in the caller.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(close, row, 0, 1, 2, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    // Keeps the word-wrapped labels from squeezing into a narrow window.
    setMinimumWidth(360);
}
