/*
 * Fills a QTextDocument from what ReadRtf returns. Each paragraph becomes one text block with its
 * alignment, and each run becomes one text span with its format. When the text was cut, a closing
 * note is added.
 */
#include "ui/main/preview/rtf/RtfDocument.h"

#include <QColor>
#include <QFont>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/kits/QtText.h"
#include "ui/main/preview/rtf/RtfReader.h"

namespace {

// Left, and any other value, map to left alignment.
Qt::Alignment AlignmentOf(RtfAlignment alignment)
{
    switch (alignment) {
    case RtfAlignment::Centre:
        return Qt::AlignHCenter;
    case RtfAlignment::Right:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

QTextCharFormat FormatOf(const RtfRun& run)
{
    QTextCharFormat format;
    format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(run.Italic);
    format.setFontUnderline(run.Underline);
    // Half-points to points: 24 gives 12.0.
    format.setFontPointSize(run.HalfPoints / 2.0);
    // A colour of -1 leaves the foreground unset; 0x336699 gives red 0x33, green 0x66 and blue
    // 0x99.
    if (run.Colour >= 0)
        format.setForeground(QColor((run.Colour >> 16) & 0xFF, (run.Colour >> 8) & 0xFF, run.Colour & 0xFF));
    return format;
}

} // namespace

void LoadRtfIntoDocument(const uint8_t* data, size_t size, QTextDocument& document)
{
    // Cleared first, so nothing of an earlier file stays, even when the data is not rich text and
    // gives no paragraphs.
    document.clear();
    const RtfContent content = ReadRtf(data, size);
    // One edit block: the document is laid out once, when it is whole. Inserted run by run outside
    // one, every run laid its paragraph out again, and a paragraph of 10,000 runs took seconds. Nothing
    // is kept for undoing.
    const bool undo = document.isUndoRedoEnabled();
    // Restored to its saved value once the edit block ends.
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    bool first = true;
    for (const RtfParagraph& paragraph : content.Paragraphs) {
        QTextBlockFormat block;
        block.setAlignment(AlignmentOf(paragraph.Alignment));
        // The first paragraph takes the empty block the cleared document already has; each later
        // one starts a new block, so no blank line comes first.
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        for (const RtfRun& run : paragraph.Runs)
            cursor.insertText(QString::fromUtf16(run.Text.data(), static_cast<qsizetype>(run.Text.size())),
                              FormatOf(run));
    }
    if (content.Cut) {
        // With no paragraphs, the note goes into the document's first block.
        if (!first)
            cursor.insertBlock(QTextBlockFormat());
        // An empty format, so the note does not take on the last run's format.
        cursor.insertText(LanguageText("pwtTheRestIsOnTheHexPreviewPage"), QTextCharFormat());
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}
