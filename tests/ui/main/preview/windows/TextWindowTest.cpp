// The text window: plain text as UTF-16 or Windows-1252, rich text through our reader, documents.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <zip.h>

#include <cwchar>

#include "formats/text/RtfText.h"
#include "formats/text/ShownText.h"
#include "support/TestPaths.h"
#include "ui/kits/QtText.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/rtf/RtfReader.h"
#include "ui/main/preview/windows/PlainTextDecoding.h"
#include "ui/main/preview/windows/PreviewWindowTexts.h"

using preview_fixtures::Bytes;
using preview_fixtures::FormatFixture;
using preview_fixtures::PageWith;

namespace {

// Plain bytes are read as UTF-16LE only when they start with FF FE, and the mark stays in the text
// as U+FEFF. Without it, each byte is one Windows-1252 character. In both cases a zero unit ends
// the text: {'a', 0x80, 0xE9, 0, 'z'} gives "a", U+20AC, U+00E9, and 'z' is dropped.
TEST(PlainTextDecoding, MarkDecidesBetweenUtf16And1252)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        QString expected;
    };
    // In the last case the UTF-8 mark is not recognised, so each of the five bytes becomes a
    // character of its own. In the second case the lone trailing 'i' is taken as a whole unit.
    const Case cases[] = {
        {{0xFF, 0xFE, 'h', 0, 'i', 0}, QString(QChar(0xFEFF)) + "hi"},
        {{0xFF, 0xFE, 'h', 0, 'i'}, QString(QChar(0xFEFF)) + "hi"}, // odd length: high byte zero
        {{0xFF, 0xFE, 'h', 0, 0, 0, 'x', 0}, QString(QChar(0xFEFF)) + "h"},
        {{'h', 0, 'i', 0}, "h"}, // UTF-16 without the mark ends after one character
        {{'a', 0x80, 0xE9, 0, 'z'}, QString("a") + QChar(0x20AC) + QChar(0xE9)},
        {{0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, QString::fromUtf8("\xC3\xAF\xC2\xBB\xC2\xBF\xC3\x83\xC2\xA9")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodePlainText(c.bytes.data(), c.bytes.size()), c.expected) << c.expected.toStdString();
}

// A line longer than kMaxShownLine is broken with '\n' into pieces of that length. 2 *
// kMaxShownLine + 5 bytes give pieces of kMaxShownLine, kMaxShownLine and 5.
TEST(PlainTextDecoding, OverlongLinesAreShownInPieces)
{
    const std::vector<uint8_t> oneLine(kMaxShownLine * 2 + 5, 'x');
    const QStringList pieces = DecodePlainText(oneLine.data(), oneLine.size()).split('\n');
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].size(), kMaxShownLine);
    EXPECT_EQ(pieces[2].size(), 5);
    // Each "\r\n" must end exactly one line. If CR and LF were each taken as a line end, "\n\n"
    // would appear between the 3000 short lines.
    std::vector<uint8_t> shortLines;
    for (int i = 0; i < 3000; ++i)
        shortLines.insert(shortLines.end(), {'a', 'b', 'c', '\r', '\n'});
    EXPECT_FALSE(DecodePlainText(shortLines.data(), shortLines.size()).contains("\n\n"));
}

// Decoding stops after kMaxShownLines lines and reports through the out flag whether anything was
// left unshown. The block counts are checked through QTextDocument, which makes one block per line
// plus an empty one after a final line end.
TEST(PlainTextDecoding, LinesPastTheShownOnesAreCut)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        qsizetype blocks; // lines the text view makes of what is shown
        bool cut;
    };
    std::string exact;
    for (qsizetype i = 0; i < kMaxShownLines; ++i)
        exact += "a\r\n";
    // An exact fill of ended lines is not cut, but one byte beyond is. In the last case,
    // kMaxShownLines - 1 lone CRs end lines, and only the first piece of the long line still fits,
    // so the later pieces count as lines past the limit.
    const Case cases[] = {
        {"4 MiB of line feeds", std::string(4 << 20, '\n'), kMaxShownLines + 1, true},
        {"every line shown, the last ended", exact, kMaxShownLines + 1, false},
        {"one character more", exact + "b", kMaxShownLines + 1, true},
        {"the pieces of a long line count",
         std::string(kMaxShownLines - 1, '\r') + std::string(kMaxShownLine * 3, 'x'), kMaxShownLines, true},
    };
    for (const Case& c : cases) {
        // The flag starts at the opposite of the expected value, so the check fails unless
        // DecodePlainText writes it.
        bool cut = !c.cut;
        const QString text =
            DecodePlainText(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &cut);
        QTextDocument document;
        document.setPlainText(text);
        EXPECT_EQ(document.blockCount(), c.blocks) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
    }
}

// Joins each paragraph's runs and puts '|' after every paragraph, so paragraph breaks show in the
// compared string. Content with no paragraph gives an empty string, and the length is the
// character count plus the paragraph count.
std::u16string TextOf(const RtfContent& content)
{
    std::u16string text;
    for (const RtfParagraph& paragraph : content.Paragraphs) {
        for (const RtfRun& run : paragraph.Runs)
            text += run.Text;
        text += u'|';
    }
    return text;
}

TEST(RtfReader, TextEscapesAndSkippedDestinations)
{
    struct Case
    {
        const char* rtf;
        std::u16string text;
    };
    // Starred, info, stylesheet and pict groups are skipped. "\bin2 " skips the two raw bytes
    // "{}". A field shows only its fldrslt. \line, \tab and \~ become U+2028, tab and U+00A0.
    // Input with no text, non-RTF input and an oversized \bin all yield no paragraph.
    const Case cases[] = {
        {R"({\rtf1\ansi{\fonttbl\f0 Courier;}\f0\fs16\pard \'41-\'42\u32\'3f\u49\'3f\par})", u"A-B 1|"},
        {R"({\rtf1 \'78\par\'79\par})", u"x|y|"},
        {R"({\rtf1 caf\'e9 \uc2\u8364\'80\'80!})", u"caf\u00e9 \u20ac!|"},
        {R"({\rtf1 \u-10179\'3f\u-8704\'3f})", u"\xD83D\xDE00|"}, // a surrogate pair, negative codes
        {R"({\rtf1{\*\generator x;}{\info{\title t}}{\stylesheet s}a{\pict 0102}b\bin2 {}c})", u"abc|"},
        {R"({\rtf1{\field{\*\fldinst HYPERLINK "u"}{\fldrslt shown}}\line x\tab y\~z\{\}})",
         u"shown\u2028x\ty\u00A0z{}|"},
        {R"({\rtf1})", u""},
        {"not rtf at all", u""},
        {R"({\rtf1 \bin999999999 x})", u""},
    };
    for (const Case& c : cases) {
        const std::string rtf = c.rtf;
        EXPECT_EQ(TextOf(ReadRtf(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size())), c.text) << rtf;
    }
}

// \plain resets the character formatting, so run B has no colour (-1) and is not bold. \pard
// resets the alignment to Left. Colour table entry 1 is red, so \cf1 gives 0xFF0000, and \fs32
// keeps 32 half-points.
TEST(RtfReader, FormattingAndDeepNesting)
{
    const std::string rtf =
        R"({\rtf1{\colortbl;\red255\green0\blue0;}\qc\b\cf1\fs32 A\b0\plain\i B\par\pard\ul C\ulnone D})";
    const RtfContent content = ReadRtf(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size());
    ASSERT_EQ(content.Paragraphs.size(), 2u);
    const RtfParagraph& first = content.Paragraphs[0];
    EXPECT_EQ(first.Alignment, RtfAlignment::Centre);
    ASSERT_EQ(first.Runs.size(), 2u);
    EXPECT_TRUE(first.Runs[0].Bold);
    EXPECT_EQ(first.Runs[0].Colour, 0xFF0000);
    EXPECT_EQ(first.Runs[0].HalfPoints, 32);
    EXPECT_TRUE(first.Runs[1].Italic);
    EXPECT_EQ(first.Runs[1].Colour, -1);
    EXPECT_EQ(content.Paragraphs[1].Alignment, RtfAlignment::Left);
    EXPECT_TRUE(content.Paragraphs[1].Runs[0].Underline);
    EXPECT_FALSE(content.Paragraphs[1].Runs[1].Underline);

    // The 100000 groups are opened and never closed. Reading them must not throw.
    const std::string deep = "{\\rtf1 " + std::string(100000, '{') + "x";
    EXPECT_NO_THROW(ReadRtf(reinterpret_cast<const uint8_t*>(deep.data()), deep.size()));
}

// The reader keeps at most kMaxShownRtfRuns runs, kMaxShownRtfLines paragraphs and
// kMaxShownRtfCharacters characters. It splits any paragraph into pieces of at most
// kMaxRtfParagraphPiece characters and sets Cut when text remains.
TEST(RtfReader, WhatIsShownIsBounded)
{
    struct Case
    {
        const char* what;
        std::string rtf;
        size_t paragraphs;
        size_t characters;
        bool cut;
    };
    // Each repetition makes two one-letter runs, so the limit is reached halfway through. Its
    // letters fill ceil(runs / piece) paragraphs: with 10 runs and pieces of 4, (10 + 3) / 4 = 3.
    std::string runs = "{\\rtf1\\ansi ";
    for (size_t i = 0; i < kMaxShownRtfRuns; ++i)
        runs += "\\b x\\b0 y";
    // Each \par ends one empty paragraph, so this text is exactly kMaxShownRtfLines lines. A
    // further \par or a letter goes past the limit.
    std::string pars = "{\\rtf1 ";
    for (size_t i = 0; i < kMaxShownRtfLines; ++i)
        pars += "\\par ";
    const Case cases[] = {
        // Each run a letter: the first kMaxShownRtfRuns runs are read, in one paragraph's pieces.
        {"runs", runs + "}", (kMaxShownRtfRuns + kMaxRtfParagraphPiece - 1) / kMaxRtfParagraphPiece,
         kMaxShownRtfRuns, true},
        {"every line read", pars + "}", kMaxShownRtfLines, 0, false},
        {"a line more", pars + "\\par}", kMaxShownRtfLines, 0, true},
        {"a letter more", pars + "z}", kMaxShownRtfLines, 0, true},
        {"one long paragraph in pieces", "{\\rtf1 " + std::string(kMaxRtfParagraphPiece * 2 + 5, 'w') + "}",
         3, kMaxRtfParagraphPiece * 2 + 5, false},
        {"characters", "{\\rtf1 " + std::string(kMaxShownRtfCharacters + 1, 'w') + "}",
         kMaxShownRtfCharacters / kMaxRtfParagraphPiece, kMaxShownRtfCharacters, true},
    };
    for (const Case& c : cases) {
        const RtfContent content = ReadRtf(reinterpret_cast<const uint8_t*>(c.rtf.data()), c.rtf.size());
        EXPECT_EQ(content.Paragraphs.size(), c.paragraphs) << c.what;
        // Subtracting the paragraph count removes the '|' markers that TextOf adds, leaving only
        // the characters read.
        EXPECT_EQ(TextOf(content).size() - content.Paragraphs.size(), c.characters) << c.what;
        EXPECT_EQ(content.Cut, c.cut) << c.what;
        for (const RtfParagraph& paragraph : content.Paragraphs) {
            size_t length = 0;
            for (const RtfRun& run : paragraph.Runs)
                length += run.Text.size();
            ASSERT_LE(length, kMaxRtfParagraphPiece) << c.what;
        }
    }
}

// Writes the text out as RTF and reads it back, so collected text and whole text pass through the
// same reader.
RtfContent ReadRtfOf(std::u16string_view text)
{
    const std::string rtf = TextToRtf(text);
    return ReadRtf(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size());
}

TEST(ShownTextCollector, KeepsWhatTheReaderShowsOfTheWholeText)
{
    // The reader must show the same of the collected text as of the whole: the same paragraphs,
    // and the same word on whether the text goes on.
    struct Case
    {
        const char* what;
        std::u16string text;
        // Whole is true when the collector kept every unit. The checks below also require that
        // anything it drops is text the reader would not show.
        bool whole; // all of the text is kept
    };
    std::u16string lines;
    for (size_t i = 0; i < kMaxShownRtfLines; ++i)
        lines += u"a\r";
    const std::u16string longParagraph(kMaxShownRtfCharacters + 10, u'w');
    // A character above U+FFFF whose two units straddle the end of a paragraph's piece.
    const std::u16string straddling =
        std::u16string(kMaxRtfParagraphPiece - 1, u'x') + u"\U0001F600" + std::u16string(10, u'y');
    const Case cases[] = {
        {"every line, nothing after", lines, true},
        {"lines more", lines + u"\r\r\r", false},
        {"letters more", lines + u"zzz", false},
        {"form feeds end two lines each", std::u16string(kMaxShownRtfLines, u'\f'), false},
        {"one long paragraph", longParagraph, false},
        {"pieces of a long paragraph end lines",
         std::u16string(kMaxShownRtfLines - 2, u'\r') + std::u16string(kMaxRtfParagraphPiece * 3, u'p'),
         false},
        {"a surrogate pair at a piece's end", straddling, true},
        {"a short text", u"x\ty\a-\u00e9\r", true},
    };
    for (const Case& c : cases) {
        // The collector is fed one UTF-16 unit at a time. The two halves of the U+1F600 pair
        // therefore arrive in separate calls.
        CShownTextCollector collector;
        for (const char16_t unit : c.text)
            collector.Append(unit);
        const std::u16string collected = collector.TakeText();
        const RtfContent whole = ReadRtfOf(c.text);
        const RtfContent shown = ReadRtfOf(collected);
        EXPECT_EQ(TextOf(shown), TextOf(whole)) << c.what;
        EXPECT_EQ(shown.Cut, whole.Cut) << c.what;
        EXPECT_EQ(collected == c.text, c.whole) << c.what;
        // Bounds the kept text by the shown characters, two units per shown line and two more.
        EXPECT_LE(collected.size(), kMaxShownRtfCharacters + 2 * kMaxShownRtfLines + 2) << c.what;
    }
}

// A DOCX package of the given word/document.xml, as a file would hold it.
std::vector<uint8_t> Docx(const std::string& documentXml)
{
    // Every call writes the same scratch file. Removing it first means no earlier package remains
    // at that path before the zip is created.
    const auto path = ondrevo::test::BuildScratchDir() / "text-window.docx";
    std::filesystem::remove(path);
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    // The package holds only word/document.xml, deflated at level 6.
    zipOpenNewFileInZip(zip, "word/document.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
    zipWriteInFileInZip(zip, documentXml.data(), static_cast<unsigned>(documentXml.size()));
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
    return preview_fixtures::ReadBytes(path);
}

// A document longer than kMaxShownRtfLines paragraphs shows its first kMaxShownRtfLines lines. One
// more block follows, holding the language text that points to the hex preview page.
TEST(TextWindow, ALongDocumentShowsItsBeginningAndALineSayingTheRestIsCut)
{
    std::string xml =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (size_t i = 0; i < kMaxShownRtfLines + 5000; ++i)
        xml += "<w:p><w:r><w:t>line " + std::to_string(i) + "</w:t></w:r></w:p>";
    xml += "</w:body></w:document>";
    PageWith shown(PreviewKind::Texts, Docx(xml), L"docx");
    ASSERT_EQ(shown.result, 0);
    const QTextDocument* document = shown.As<CPreviewWindowTexts>()->RichEdit()->document();
    EXPECT_EQ(document->blockCount(), static_cast<int>(kMaxShownRtfLines) + 1);
    EXPECT_EQ(document->firstBlock().text(), "line 0");
    EXPECT_EQ(document->lastBlock().previous().text(), QString("line %1").arg(kMaxShownRtfLines - 1));
    EXPECT_EQ(document->lastBlock().text(), LanguageText("pwtTheRestIsOnTheHexPreviewPage"));
}

// A document is filled in one go and then shown: it opens at its first line, with the thumb at the
// top, and the thumb at the bottom shows its last line, as a plain text does.
TEST(TextWindow, ADocumentOpensAtItsFirstLineWithAScrollBarThatMatches)
{
    // The same 400 lines are built as a DOCX, an RTF and a plain text. All three must scroll
    // alike.
    std::string xml =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    std::string rtf = "{\\rtf1\\ansi ";
    std::string txt;
    for (int i = 0; i < 400; ++i) {
        const std::string line = "paragraph " + std::to_string(i);
        xml += "<w:p><w:r><w:t>" + line + "</w:t></w:r></w:p>";
        rtf += line + "\\par ";
        txt += line + "\n";
    }
    xml += "</w:body></w:document>";
    struct Case
    {
        const wchar_t* extension;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{L"docx", Docx(xml)}, {L"rtf", Bytes(rtf + "}")}, {L"txt", Bytes(txt)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension, c.extension + std::wcslen(c.extension)));
        PageWith shown(PreviewKind::Texts, c.bytes, c.extension);
        ASSERT_EQ(shown.result, 0);
        auto* window = shown.As<CPreviewWindowTexts>();
        // RTF and DOCX are shown in the rich editor and plain text in the plain one. Both are
        // scroll areas, so the checks below apply to either.
        QAbstractScrollArea* view = window->RichEdit() ? static_cast<QAbstractScrollArea*>(window->RichEdit())
                                                       : static_cast<QAbstractScrollArea*>(window->Edit());
        QScrollBar* bar = view->verticalScrollBar();
        // The text is laid out once the events after showing it have run.
        (void)QTest::qWaitFor([bar] { return bar->maximum() > 0; });
        ASSERT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), 0);
        // Where a line stands in the view: the first is at its top; the last shows once the thumb is at
        // the end.
        const auto lineRect = [view](const QString& line) {
            if (auto* rich = qobject_cast<QTextEdit*>(view))
                return rich->cursorRect(rich->document()->find(line));
            auto* plain = qobject_cast<QPlainTextEdit*>(view);
            return plain->cursorRect(plain->document()->find(line));
        };
        const auto shows = [view](const QRect& line) {
            return line.top() >= 0 && line.bottom() <= view->viewport()->height();
        };
        const QRect first = lineRect("paragraph 0");
        // The first line must be visible and begin within two line heights of the view's top.
        EXPECT_TRUE(shows(first) && first.top() < 2 * first.height()) << first.top();
        EXPECT_FALSE(shows(lineRect("paragraph 399")));
        bar->setValue(bar->maximum());
        (void)QTest::qWaitFor([&] { return shows(lineRect("paragraph 399")); });
        EXPECT_TRUE(shows(lineRect("paragraph 399"))) << lineRect("paragraph 399").top();
        EXPECT_FALSE(shows(lineRect("paragraph 0")));
        bar->setValue(0);
        EXPECT_TRUE(shows(lineRect("paragraph 0")));
    }
}

// Plain text gets only the plain editor and RTF gets the rich one. In "\b bold\b0  text" the first
// space after \b0 only ends the control word, so the text reads "bold text".
TEST(TextWindow, PlainTextRichTextAndDocuments)
{
    PageWith plain(PreviewKind::Texts, Bytes("line one\nline two"), L"txt");
    ASSERT_EQ(plain.result, 0);
    auto* texts = plain.As<CPreviewWindowTexts>();
    ASSERT_NE(texts->Edit(), nullptr);
    EXPECT_EQ(texts->RichEdit(), nullptr);
    EXPECT_EQ(texts->Edit()->toPlainText(), "line one\nline two");

    PageWith rich(PreviewKind::Texts, Bytes(R"({\rtf1\ansi \b bold\b0  text\par})"), L"rtf");
    ASSERT_EQ(rich.result, 0);
    ASSERT_NE(rich.As<CPreviewWindowTexts>()->RichEdit(), nullptr);
    EXPECT_EQ(rich.As<CPreviewWindowTexts>()->RichEdit()->toPlainText(), "bold text");

    PageWith document(PreviewKind::Texts, FormatFixture("documents/two-paragraphs.docx"), L"docx");
    ASSERT_EQ(document.result, 0);
    EXPECT_FALSE(document.As<CPreviewWindowTexts>()->RichEdit()->toPlainText().isEmpty());
}

// Empty bytes give -1, and an unreadable or empty document gives -2. Either way no child window is
// made on the page.
TEST(TextWindow, NothingToShowLeavesThePageEmpty)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        const wchar_t* extension;
        int result;
    };
    const Case cases[] = {
        {{}, L"txt", -1},
        {Bytes(R"({\rtf1})"), L"rtf", -2},
        {Bytes("plain bytes named rtf"), L"rtf", -2},
        {Bytes("no document"), L"doc", -2},
        {FormatFixture("documents/empty-body.docx"), L"docx", -2},
    };
    for (const Case& c : cases) {
        PageWith shown(PreviewKind::Texts, c.bytes, c.extension);
        // Only the first three wide characters of the extension are turned into the failure
        // message, and each is narrowed by plain conversion.
        EXPECT_EQ(shown.result, c.result) << std::string(c.extension, c.extension + 3);
        EXPECT_EQ(shown.Children(), 0);
    }
}

TEST(TextWindow, TextPastTheShownLinesEndsWithALineSayingSo)
{
    // The note must not be empty, or comparing it with the last block would pass on any empty
    // line.
    const QString note = LanguageText("pwtTheRestIsOnTheHexPreviewPage");
    ASSERT_FALSE(note.isEmpty());
    std::string pars = "{\\rtf1\\ansi ";
    for (size_t i = 0; i < kMaxShownRtfLines + 5; ++i)
        pars += "p\\par ";
    std::string runs = "{\\rtf1\\ansi ";
    for (size_t i = 0; i < kMaxShownRtfRuns; ++i)
        runs += "\\b x\\b0 y";
    struct Case
    {
        const char* what;
        std::string bytes;
        const wchar_t* extension;
        int blocks; // with the closing line
        QString first;
    };
    // A run of line feeds leaves the first block empty. The runs case fills its first piece with
    // alternating bold x and plain y.
    const Case cases[] = {
        {"line feeds", std::string(4 << 20, '\n'), L"txt", static_cast<int>(kMaxShownLines) + 1, ""},
        {"paragraphs", pars + "}", L"rtf", static_cast<int>(kMaxShownRtfLines) + 1, "p"},
        {"runs", runs + "}", L"rtf",
         static_cast<int>((kMaxShownRtfRuns + kMaxRtfParagraphPiece - 1) / kMaxRtfParagraphPiece) + 1,
         QString("xy").repeated(kMaxRtfParagraphPiece / 2)},
    };
    for (const Case& c : cases) {
        PageWith shown(PreviewKind::Texts, Bytes(c.bytes), c.extension);
        ASSERT_EQ(shown.result, 0) << c.what;
        auto* window = shown.As<CPreviewWindowTexts>();
        QTextDocument* document =
            window->Edit() ? window->Edit()->document() : window->RichEdit()->document();
        EXPECT_EQ(document->blockCount(), c.blocks) << c.what;
        EXPECT_EQ(document->firstBlock().text(), c.first) << c.what;
        EXPECT_EQ(document->lastBlock().text(), note) << c.what;
    }
    // Bold and plain runs keep their formats.
    PageWith shown(PreviewKind::Texts, Bytes(runs + "}"), L"rtf");
    const QTextBlock first = shown.As<CPreviewWindowTexts>()->RichEdit()->document()->firstBlock();
    // QTextCursor::charFormat gives the format of the character before the cursor. Position + 1
    // therefore reads the first 'x', which is bold, and position + 2 reads the 'y', which is
    // normal.
    QTextCursor cursor(first);
    cursor.setPosition(first.position() + 1);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.setPosition(first.position() + 2);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Normal);
}

// The plain editor is read-only. A click does not start a selection, and typed keys do not change
// the text.
TEST(TextWindow, ClicksAndKeysChangeNothing)
{
    PageWith plain(PreviewKind::Texts, Bytes("abc"), L"txt");
    CReadonlyEdit* edit = plain.As<CPreviewWindowTexts>()->Edit();
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClicks(edit, "zzz");
    EXPECT_EQ(edit->toPlainText(), "abc");
    EXPECT_FALSE(edit->textCursor().hasSelection());
}

} // namespace
