#include "formats/office/DocumentText.h"

#include "FormatFixtures.h"
#include "formats/archives/ZipPartReader.h"
#include "formats/text/RtfText.h"
#include "formats/text/ShownText.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kPrologue = "{\\rtf1\\ansi{\\fonttbl\\f0 Courier;}\\f0\\fs16\\pard ";
const std::string kEpilogue = "\\par}";

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path Fixture(const char* name)
{
    return ondrevo::test::SourceDir() / "tests/fixtures/formats/documents" / name;
}

// The RTF between the fixed prologue and epilogue.
std::string Body(const std::string& rtf)
{
    if (rtf.size() < kPrologue.size() + kEpilogue.size() ||
        rtf.compare(0, kPrologue.size(), kPrologue) != 0 ||
        rtf.compare(rtf.size() - kEpilogue.size(), kEpilogue.size(), kEpilogue) != 0)
        return "<not wrapped>";
    return rtf.substr(kPrologue.size(), rtf.size() - kPrologue.size() - kEpilogue.size());
}

struct Opened
{
    int Result = 0;
    std::string Rtf;
};

Opened OpenFile(const std::filesystem::path& path)
{
    const Bytes data = ReadFile(path);
    CDocumentText doc;
    Opened out;
    out.Result = doc.Open(data.data(), data.size());
    doc.GetRtf(out.Rtf);
    return out;
}

// The documents of make-long-documents.py, at the sizes that just pass what the preview shows.
std::filesystem::path LongDocument(const char* name)
{
    return ondrevo::test::FixtureScriptFolder("make-long-documents.py", "long-documents") / name;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

std::u16string Repeated(const std::u16string& text, size_t times)
{
    std::u16string all;
    all.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        all += text;
    return all;
}

// count letters from the alphabet, the first one chosen by index (as the script writes them).
std::u16string Letters(size_t index, size_t count)
{
    std::u16string text(1, static_cast<char16_t>(u'a' + index % 26));
    for (size_t i = 1; i < count; ++i)
        text += static_cast<char16_t>(u'a' + (i - 1) % 26);
    return text;
}

// The text back from the RTF this reader writes, for comparing words.
std::u16string PlainText(const std::string& rtf)
{
    std::u16string text;
    const std::string body = Body(rtf);
    for (size_t i = 0; i < body.size();) {
        if (body.compare(i, 4, "\\par") == 0) {
            text += u'\n';
            i += 4;
        } else if (body.compare(i, 4, "\\tab") == 0) {
            text += u'\t';
            i += 4;
        } else if (body.compare(i, 2, "\\'") == 0) {
            size_t used = 0;
            text += static_cast<char16_t>(std::stoul(body.substr(i + 2, 2), &used, 16));
            i += 2 + used;
        } else if (body.compare(i, 2, "\\u") == 0) {
            size_t used = 0;
            text += static_cast<char16_t>(std::stoul(body.substr(i + 2), &used, 10));
            i += 2 + used + 4; // the \'3f that follows
        } else {
            text += static_cast<char16_t>(static_cast<unsigned char>(body[i++]));
        }
    }
    return text;
}

std::vector<std::string> Words(const std::u16string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char16_t c : text) {
        if (c < 128 && !std::isalnum(static_cast<int>(c))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c < 128 ? static_cast<char>(c) : '?';
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::vector<std::string> WordsOfFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    std::u16string text;
    for (unsigned char c : all.str())
        text += c;
    return Words(text);
}

// Length of the longest common subsequence: words in the same order.
size_t CommonSubsequence(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<size_t> previous(b.size() + 1, 0), current(b.size() + 1, 0);
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j)
            current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

} // namespace

TEST(DocumentText, WritesTextAsRtf)
{
    struct Case
    {
        std::u16string text;
        std::string body;
    };
    const Case cases[] = {
        {u"A-B 1", "\\'41-\\'42\\u32\\'3f\\u49\\'3f"},
        {u"x\ry\r", "\\'78\\par\\'79\\par"},
        {u"\a\v\f\t", "\\par\\par\\par\\par\\tab"},
        {u"\\\u00a0\x0e\x13\x14\x15\x1e\x1f\x01", "         "},
        {u"@z\x7f", "\\'40\\'7a\\'7f"},
        {u"?\u00e9\u20ac", "\\u63\\'3f\\u233\\'3f\\u8364\\'3f"},
        {u"\U0001F600", "\\u55357\\'3f\\u56832\\'3f"}, // two UTF-16 units
    };
    for (const Case& c : cases) {
        const std::string rtf = TextToRtf(std::u16string_view(c.text));
        EXPECT_EQ(Body(rtf), c.body);
    }
    EXPECT_EQ(TextToRtf(std::wstring_view(L"\U0001F600")),
              kPrologue + "\\u55357\\'3f\\u56832\\'3f" + kEpilogue);
}

TEST(DocumentText, ReadsTheParagraphsOfADocx)
{
    const Opened opened = OpenFile(Fixture("two-paragraphs.docx"));
    ASSERT_EQ(opened.Result, 0);
    // Only the first text of each run; the table between the paragraphs is not read.
    EXPECT_EQ(Body(opened.Rtf), "\\'78\\par\\u32\\'3f\\'79\\u32\\'3f\\u233\\'3f\\par");

    EXPECT_EQ(OpenFile(Fixture("empty-body.docx")).Result, -5);
    EXPECT_EQ(OpenFile(Fixture("no-document.docx")).Result, -2);
    // A part that inflates past what is read of it shows what its beginning holds: one paragraph.
    const Opened past = OpenFile(Fixture("inflates-too-far.docx"));
    EXPECT_EQ(past.Result, 0);
    EXPECT_EQ(Body(past.Rtf), "\\par");
    const Bytes zipHead = {0x50, 0x4B, 0x03, 0x04, 1, 2, 3};
    CDocumentText doc;
    EXPECT_EQ(doc.Open(zipHead.data(), zipHead.size()), -1);
}

TEST(DocumentText, ReadsThePiecesOfABinaryDocument)
{
    struct Case
    {
        const char* file;
        int result;
        std::string body;
    };
    const Case cases[] = {
        // An 8-bit piece, then a UTF-16 one.
        {"pieces.doc", 0,
         "\\'48\\'65\\'6c\\'6c\\'6f\\u32\\'3f\\'77\\u246\\'3f\\'72\\'6c\\'64\\u8364\\'3f\\par"},
        // The flags ask for 1Table, which is missing: one 8-bit piece from fcMin to fcMac.
        {"table1-missing.doc", 0,
         "\\'46\\'61\\'6c\\'6c\\'62\\'61\\'63\\'6b\\u32\\'3f\\'74\\'65\\'78\\'74\\par"},
        // A piece past the stream, or positions that go down, end the text after the pieces before.
        {"past-stream.doc", 0, "\\'48\\'65\\'6c\\'6c\\'6f\\u32\\'3f"},
        {"decreasing.doc", 0, "\\'48\\'65\\'6c\\'6c\\'6f\\u32\\'3f"},
        // A piece table too small to hold a piece: the fallback.
        {"tiny-table.doc", 0, "\\'48\\'65\\'6c\\'6c\\'6f\\u32\\'3f"},
        {"short-fib.doc", -7, ""},
        {"no-word.doc", -5, ""},
        {"records.xls", -5, ""},
    };
    for (const Case& c : cases) {
        const Opened opened = OpenFile(Fixture(c.file));
        EXPECT_EQ(opened.Result, c.result) << c.file;
        if (c.result == 0)
            EXPECT_EQ(Body(opened.Rtf), c.body) << c.file;
        else
            EXPECT_EQ(opened.Rtf, "") << c.file;
    }
}

TEST(DocumentText, OpensOnce)
{
    const Bytes data = ReadFile(Fixture("pieces.doc"));
    CDocumentText doc;
    std::string rtf;
    doc.GetRtf(rtf);
    EXPECT_EQ(rtf, "");
    EXPECT_EQ(doc.Open(nullptr, 5), -2);
    EXPECT_EQ(doc.Open(data.data(), 0), -2);
    const Bytes junk(600, 0x11);
    EXPECT_EQ(doc.Open(junk.data(), junk.size()), -4);
    doc.Reset();
    ASSERT_EQ(doc.Open(data.data(), data.size()), 0);
    EXPECT_EQ(doc.Open(data.data(), data.size()), -1);
    doc.Reset();
    EXPECT_EQ(doc.Open(data.data(), data.size()), 0);
}

TEST(DocumentText, DamagedDocumentsEndInACode)
{
    // Cut and altered copies: each open ends with one of the codes of the path it took, and a
    // refused document hands out no text and no pieces.
    const std::vector<int> binaryCodes = {0, -2, -3, -4, -5, -7};
    const std::vector<int> docxCodes = {0, -1, -2, -3, -4, -5};
    for (const char* file : {"pieces.doc", "two-paragraphs.docx"}) {
        const Bytes whole = ReadFile(Fixture(file));
        for (size_t step = 0; step < 300; ++step) {
            Bytes copy = whole;
            if (step % 2 == 0)
                copy.resize(whole.size() * step / 300);
            else
                copy[(step * 7919) % copy.size()] ^= static_cast<uint8_t>(step * 31 + 1);
            const bool docx = StartsAsZipPackage(copy.data(), copy.size());
            CDocumentText doc;
            const int result = doc.Open(copy.data(), copy.size());
            std::string rtf;
            doc.GetRtf(rtf);
            const std::vector<int>& codes = docx ? docxCodes : binaryCodes;
            EXPECT_NE(std::find(codes.begin(), codes.end(), result), codes.end()) << file << " step " << step;
            if (result != 0) {
                EXPECT_EQ(rtf, "") << file << " step " << step;
                EXPECT_TRUE(doc.Pieces.empty()) << file << " step " << step;
                EXPECT_TRUE(doc.DocxText.empty()) << file << " step " << step;
            } else if (!rtf.empty()) {
                EXPECT_NE(Body(rtf), "<not wrapped>") << file << " step " << step;
            }
        }
    }
}

TEST(DocumentText, ARefusedOpenLeavesNothingForTheNext)
{
    // The first file has a "WordDocument" stream too short for its header; the second has none.
    // Its own code must come back, not one from the first file's stream.
    CDocumentText doc;
    const Bytes shortFib = ReadFile(Fixture("short-fib.doc"));
    ASSERT_EQ(doc.Open(shortFib.data(), shortFib.size()), -7);
    const Bytes noWord = ReadFile(Fixture("no-word.doc"));
    EXPECT_EQ(doc.Open(noWord.data(), noWord.size()), -5);
    const Bytes pieces = ReadFile(Fixture("pieces.doc"));
    ASSERT_EQ(doc.Open(pieces.data(), pieces.size()), 0);
    std::string rtf;
    doc.GetRtf(rtf);
    EXPECT_EQ(rtf, OpenFile(Fixture("pieces.doc")).Rtf);
}

TEST(DocumentText, RealDocumentsGiveTheWordsOfTheirText)
{
    ONDREVO_REQUIRE_TESTDATA();
    const auto dir = ondrevo::test::TestDataDir() / "formats";
    struct Case
    {
        const char* document;
        const char* text;
    };
    const Case cases[] = {
        {"doc/doc/raw_text.doc", "doc/doc/raw_text.txt"},
        {"doc/docx/raw_text.docx", "doc/docx/raw_text.txt"},
        {"doc/docx/paragraphs_and_tables.docx", "doc/docx/paragraphs_and_tables.txt"},
    };
    for (const Case& c : cases) {
        const Opened opened = OpenFile(dir / c.document);
        ASSERT_EQ(opened.Result, 0) << c.document;
        const std::vector<std::string> ours = Words(PlainText(opened.Rtf));
        const std::vector<std::string> theirs = WordsOfFile(dir / c.text);
        // The extracted text differs in small ways: the binary document keeps its field codes
        // ("HYPERLINK ..."), DOCX tables are not read, and the .txt spells some apostrophes out.
        const size_t shorter = std::min(ours.size(), theirs.size());
        EXPECT_GT(shorter, 10u) << c.document;
        EXPECT_GE(CommonSubsequence(ours, theirs), shorter * 95 / 100) << c.document;
    }
}

TEST(DocumentText, KeepsTheTextOfEachRun)
{
    struct Case
    {
        const char* file;
        std::u16string text;
    };
    const Case cases[] = {
        // A run of one blank between two words: the words stay apart.
        {"spaced-runs.docx",
         u"bold plain\r" + Letters(0, CDocumentText::kMaxRunCharacters) + u"\r&<\U0001F600 y\r"},
        {"two-paragraphs.docx", u"x\r y \u00e9\r"},
    };
    for (const Case& c : cases) {
        const Opened opened = OpenFile(Fixture(c.file));
        ASSERT_EQ(opened.Result, 0) << c.file;
        EXPECT_EQ(opened.Rtf, TextToRtf(c.text)) << c.file;
    }
}

TEST(DocumentText, LongDocumentsGiveNoMoreThanThePreviewShows)
{
    // Each document's whole text; the RTF must be the RTF of its beginning, no longer than the
    // preview's limits allow, and cut.
    struct Case
    {
        const char* file;
        std::u16string text;
    };
    std::u16string letterParagraphs;
    for (size_t i = 0; i < 30000; ++i)
        letterParagraphs += Letters(i, 1) + u"\r";
    std::u16string longParagraphs;
    for (size_t i = 0; i < 2000; ++i)
        longParagraphs += Letters(i, 1000) + u"\r";
    std::u16string words;
    const std::u16string phrase = u"words of a long letter ";
    while (words.size() < (size_t{2} << 20))
        words += phrase;
    words.resize(size_t{2} << 20);
    const Case cases[] = {
        {"docx-letter-paragraphs.docx", letterParagraphs},
        {"docx-empty-paragraphs.docx", std::u16string(30000, u'\r')},
        {"docx-letter-runs.docx", Repeated(Letters(0, 64), 17000) + u"\r"},
        {"docx-long-paragraphs.docx", longParagraphs},
        {"doc-words.doc", words},
        {"doc-paragraph-marks.doc", std::u16string(size_t{2} << 20, u'\r')},
    };
    // At most every character and line shown and one more, each at most eight bytes of RTF.
    const size_t bound =
        kPrologue.size() + 8 * (kMaxShownRtfCharacters + 2 * kMaxShownRtfLines + 2) + kEpilogue.size();
    for (const Case& c : cases) {
        const Opened opened = OpenFile(LongDocument(c.file));
        ASSERT_EQ(opened.Result, 0) << c.file;
        const std::string whole = Body(TextToRtf(c.text));
        const std::string body = Body(opened.Rtf);
        EXPECT_LE(opened.Rtf.size(), bound) << c.file;
        EXPECT_LT(body.size(), whole.size()) << c.file;
        EXPECT_EQ(whole.compare(0, body.size(), body), 0) << c.file << " does not begin as its text";
        // Yet all the preview shows is there: every line, or every character (each letter or blank
        // of these texts is one escape).
        EXPECT_TRUE(Occurrences(body, "\\par") >= kMaxShownRtfLines ||
                    Occurrences(body, "\\'") >= kMaxShownRtfCharacters)
            << c.file;
    }
}
