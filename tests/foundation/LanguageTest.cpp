/*
 * Tests how CLanguage turns a language XML buffer or file into id-to-text lookups, and how
 * CLanguageManager loads a languages list, picks a current language and falls back to the built-in
 * one. Each fixture test gets a scratch folder named after the test, set as the manager's program
 * folder, so relative file names in LoadFile and in the list resolve there. Result codes are
 * checked by number: each negative code names the first required part that is missing, or a file
 * refused before parsing. The last test checks that the embedded default resource matches the
 * source tree's English.xml, and that every literal id used in the source has an English text.
 */
#include "foundation/Language.h"
#include "foundation/LanguageManager.h"

#include "foundation/DefaultLanguageResource.h"
#include "foundation/LanguageFiles.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "platform/UniqueFd.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using ondrevo::Utf8ToWide;

namespace {

// Builds a complete, valid language document around the given Strings content; the LocaleID and
// HelpFileName elements can be replaced, so a case can vary one part while the rest stays valid.
std::string LanguageXml(const std::string& strings, const std::string& localeId = "<LocaleID>7</LocaleID>",
                        const std::string& help = "<HelpFileName>German.chm</HelpFileName>")
{
    return "<?xml version=\"1.0\"?>\n<Language name=\"German\"><Program name=\"Ondrevo\"/>" + localeId +
           help + "<Strings>" + strings + "</Strings></Language>\n";
}

class LanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is removed and recreated so that files left by an earlier run cannot change a
        // result.
        m_folder = ondrevo::test::BuildScratchDir() / "languages" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // LoadFile and the entries of a languages list resolve relative names against this folder.
        m_manager.SetProgramFolder(m_folder);
    }

    void Write(const std::string& name, const std::string& content)
    {
        // Binary mode writes the content, CR LF pairs included, byte for byte; the temporary
        // stream flushes and closes at the end of the statement.
        std::ofstream(m_folder / name, std::ios::binary) << content;
    }

    static std::string ReadText(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // LoadLanguagesList takes a wide path, so the UTF-8 path is converted.
    std::wstring ListPath() const { return Utf8ToWide((m_folder / "Languages.xml").string()); }

    fs::path m_folder;
    CLanguageManager m_manager;
};

} // namespace

TEST_F(LanguageTest, ParseResultsNameTheFirstMissingPart)
{
    // The codes show the order of the checks: -2 for XML that does not parse (a cut-off valid file
    // included), -3 for a root other than Language, -4 without Program, -5 for a Program without
    // name, -6 without LocaleID, -7 without HelpFileName, -8 without Strings; each case holds
    // every earlier part.
    const struct
    {
        std::string xml;
        int result;
    } cases[] = {
        {LanguageXml("<mdFile>File</mdFile>"), 0},
        {"<Language><Program name=\"x\"/>", -2},
        {LanguageXml("<mdFile>File</mdFile>").substr(0, 60), -2},
        {"<Other/>", -3},
        {"<Language><LocaleID>9</LocaleID></Language>", -4},
        {"<Language><Program/><LocaleID>9</LocaleID></Language>", -5},
        {"<Language><Program name=\"x\"/><HelpFileName/></Language>", -6},
        {"<Language><Program name=\"x\"/><LocaleID>9</LocaleID><Strings/></Language>", -7},
        {"<Language><Program name=\"x\"/><LocaleID>9</LocaleID><HelpFileName/></Language>", -8},
    };
    for (const auto& c : cases) {
        // A fresh CLanguage per case keeps texts from one case out of the next.
        CLanguage language(L"German", m_folder);
        EXPECT_EQ(language.Parse(c.xml.data(), c.xml.size()), c.result) << c.xml;
    }
}

TEST_F(LanguageTest, LoadFileReportsMissingAndEmptyFiles)
{
    CLanguage language(L"German", m_folder);
    // -1 for a file that cannot be opened, -22 for one that opens but is refused, here for being
    // empty.
    EXPECT_EQ(language.LoadFile(L"Missing.xml"), -1);
    Write("Empty.xml", "");
    EXPECT_EQ(language.LoadFile(L"Empty.xml"), -22);
    fs::create_directories(m_folder / "Sub");
    std::ofstream(m_folder / "Sub" / "German.xml") << LanguageXml("<mdFile>Datei</mdFile>");
    // The backslash separator is accepted and leads to the subfolder of the program folder.
    EXPECT_EQ(language.LoadFile(L"Sub\\German.xml"), 0) << "relative to the program folder";
    EXPECT_STREQ(language.FindText("mdFile"), L"Datei");
}

TEST_F(LanguageTest, OnlyBoundedRegularFilesAreRead)
{
    CLanguage language(L"German", m_folder);
    // A valid file padded past the cap: refused before it is read.
    {
        std::ofstream out(m_folder / "Large.xml", std::ios::binary);
        out << LanguageXml("<mdFile>Datei</mdFile>");
    }
    // One byte past the cap is refused by size alone; the file is padded with zero bytes after the
    // valid text.
    fs::resize_file(m_folder / "Large.xml", kLargestLanguageFile + 1);
    EXPECT_EQ(language.LoadFile(L"Large.xml"), -22);
    fs::resize_file(m_folder / "Large.xml", kLargestLanguageFile);
    // At exactly the cap the size check passes; the zero padding may still make parsing fail, so
    // only -22 is ruled out.
    EXPECT_NE(language.LoadFile(L"Large.xml"), -22) << "at the cap it is read";
    // "." names the program folder itself, which is not a regular file.
    EXPECT_EQ(language.LoadFile(L"."), -22) << "a folder";

    // A FIFO whose writer sends a valid file: refused as it is, without waiting for the writer.
    const fs::path fifo = m_folder / "Fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        // Opening a FIFO for writing blocks until a reader opens it, so this thread waits until
        // the drain descriptor below is opened.
        ondrevo::platform::CUniqueFd out(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
        const std::string text = LanguageXml("<mdFile>Datei</mdFile>");
        if (out.IsValid()) {
            EXPECT_EQ(::write(out.Get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
        }
    });
    // LoadFile must refuse the FIFO without opening it for reading in a way that waits for, or
    // consumes, the writer.
    EXPECT_EQ(language.LoadFile(L"Fifo.xml"), -22);
    // A reader of our own lets the writer's open go through, so that it ends.
    ondrevo::platform::CUniqueFd drain(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // Joined only after the drain reader exists; without it the writer's open never returns and
    // the join hangs.
    writer.join();

    // The languages list is read the same way.
    Write("Languages.xml",
          "<Languages><Program name=\"x\"/><Language name=\"German\" filename=\"German.xml\"/>"
          "</Languages>");
    // The list is held to the same size cap; an oversized list gives -1, the same code as an
    // unreadable one.
    fs::resize_file(m_folder / "Languages.xml", kLargestLanguageFile + 1);
    EXPECT_EQ(m_manager.LoadLanguagesList(ListPath()), -1);
}

// Null, empty, zero, values above 255, negative and overflowing text all give 9; leading blanks, a
// plus sign and trailing junk are taken as atol takes them, so "25abc" gives 25 and "4294967297"
// gives 9 rather than wrapping.
TEST(LanguageLocaleId, ReadAsAtolDoesAndKeptBetween1And255)
{
    const struct
    {
        const char* text;
        int id;
    } cases[] = {{nullptr, 9}, {"", 9},           {"0", 9},     {"256", 9},
                 {"-1", 9},    {"4294967297", 9}, {"25", 25},   {"25abc", 25},
                 {" 7", 7},    {"+12", 12},       {"255", 255}, {"99999999999999999999999", 9}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseLocaleID(c.text), c.id) << (c.text ? c.text : "(no text)");
}

TEST_F(LanguageTest, HelpFileIsTheNamedFileInTheProgramFolder)
{
    // The help path is the file-name part of the element, placed in the program folder: a folder
    // part with either separator is dropped, and an empty element gives English.chm.
    const struct
    {
        std::string element;
        const char* file;
    } cases[] = {
        {"<HelpFileName>Help\\German.chm</HelpFileName>", "German.chm"},
        {"<HelpFileName>Portuguese.chm</HelpFileName>", "Portuguese.chm"},
        {"<HelpFileName></HelpFileName>", "English.chm"},
        {"<HelpFileName>/elsewhere/Help.chm</HelpFileName>", "Help.chm"},
    };
    for (const auto& c : cases) {
        CLanguage language(L"German", m_folder);
        std::string xml = LanguageXml("<a>b</a>", "<LocaleID>7</LocaleID>", c.element);
        ASSERT_EQ(language.Parse(xml.data(), xml.size()), 0);
        EXPECT_EQ(language.GetHelpFile(), Utf8ToWide((m_folder / c.file).string()));
    }
}

TEST_F(LanguageTest, TextsKeepTheirFirstOccurrenceWhitespaceAndAreCut)
{
    // The Strings content covers a comment with CR LF between elements, a repeated id, an empty
    // element, an element holding a child element, CR LF and a lone CR inside a text, multi-byte
    // UTF-8, and a 1500-character text.
    std::string xml = LanguageXml("<!-- MainDlg -->\r\n<mdFile>File</mdFile>\r\n<mdFile>Second</mdFile>"
                                  "<mdEmpty></mdEmpty><mdNested><b>x</b></mdNested>"
                                  "<mdLines>  two\r\nlines\rhere </mdLines>"
                                  "<mdCyrillic>\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB</mdCyrillic>"
                                  "<mdLong>" +
                                  std::string(1500, 'x') + "</mdLong>");
    CLanguage language(L"German", m_folder);
    ASSERT_EQ(language.Parse(xml.data(), xml.size()), 0);
    // The first mdFile wins; the second text for the same id is never returned.
    EXPECT_STREQ(language.FindText("mdFile"), L"File");
    // A missing or non-text entry returns the EmptyText pointer itself, so the comparison is by
    // address.
    EXPECT_EQ(language.FindText("mdEmpty"), language.EmptyText());
    EXPECT_EQ(language.FindText("mdNested"), language.EmptyText());
    // CR LF and a lone CR both become LF, and leading and trailing spaces are kept.
    EXPECT_STREQ(language.FindText("mdLines"), L"  two\nlines\nhere ");
    EXPECT_STREQ(language.FindText("mdCyrillic"), L"\u0424\u0430\u0439\u043b");
    // Texts are cut to 1023 characters, so the 1500 'x' come back as 1023.
    EXPECT_EQ(std::wcslen(language.FindText("mdLong")), 1023u);
    EXPECT_EQ(language.FindText("mdfile"), language.EmptyText()) << "ids compare exactly";
    EXPECT_EQ(language.GetLocaleID(), 7);
}

TEST_F(LanguageTest, LookupsFallBackToTheBuiltInLanguage)
{
    // With nothing loaded, GetText still returns an empty string, not null.
    EXPECT_STREQ(m_manager.GetText("cSec"), L"") << "nothing loaded yet";
    ASSERT_EQ(m_manager.LoadDefaultLanguage(), 0);
    Write("German.xml", LanguageXml("<cSec>Sek.</cSec><gerOnly>nur</gerOnly>"));
    Write("Languages.xml", "<Languages><Program name=\"Ondrevo\"/>"
                           "<Language name=\"German\" filename=\"German.xml\"/></Languages>");
    // The list's German entry is added after the built-in language, so the count is 2 and index 0
    // is Default.
    ASSERT_EQ(m_manager.LoadLanguagesList(ListPath()), 0);
    ASSERT_EQ(m_manager.GetLanguageCount(), 2);
    EXPECT_STREQ(m_manager.GetLanguageName(0), L"Default");
    EXPECT_STREQ(m_manager.GetLanguageName(1), L"German");
    // An index past the end gives an empty name.
    EXPECT_STREQ(m_manager.GetLanguageName(2), L"");

    EXPECT_STREQ(m_manager.GetText("cSec"), L"sec");
    // While the built-in language is current, ids known only to German are not looked up there.
    EXPECT_STREQ(m_manager.GetText("gerOnly"), L"") << "language 0 current: no fallback";
    ASSERT_EQ(m_manager.SelectLanguageByName(L"German"), 0);
    EXPECT_STREQ(m_manager.GetText("cSec"), L"Sek.");
    EXPECT_STREQ(m_manager.GetTextW(L"gerOnly"), L"nur");
    // An id missing in the current language falls back to the built-in text.
    EXPECT_STREQ(m_manager.GetText("cMin"), L"min") << "missing in German: the built-in text";
    EXPECT_STREQ(m_manager.GetText("noSuchId"), L"");
    // German.chm comes from the default HelpFileName element that LanguageXml supplies.
    EXPECT_EQ(m_manager.GetHelpFile(), Utf8ToWide((m_folder / "German.chm").string()));

    // Failed selections return -1 and leave the current language at 1; names compare case by case.
    EXPECT_EQ(m_manager.SelectLanguage(2), -1);
    EXPECT_EQ(m_manager.SelectLanguage(-1), -1);
    EXPECT_EQ(m_manager.SelectLanguageByName(L"german"), -1);
    EXPECT_EQ(m_manager.GetCurrentLanguage(), 1);
}

TEST_F(LanguageTest, LanguagesListResultsAndItsWalk)
{
    // -1 for XML that does not parse, -2 for a wrong root, -3 without Program, -4 for a Program
    // without name, -5 for a list with no usable language.
    const struct
    {
        std::string list;
        int result;
    } cases[] = {
        {"<Languages><Program", -1},
        {"<Other/>", -2},
        {"<Languages><Language name=\"A\" filename=\"A.xml\"/></Languages>", -3},
        {"<Languages><Program/><Language name=\"A\" filename=\"A.xml\"/></Languages>", -4},
        {"<Languages><Program name=\"x\"/></Languages>", -5},
    };
    for (const auto& c : cases) {
        Write("Languages.xml", c.list);
        EXPECT_EQ(m_manager.LoadLanguagesList(ListPath()), c.result) << c.list;
    }
    EXPECT_EQ(m_manager.LoadLanguagesList(Utf8ToWide((m_folder / "None.xml").string())), -1);
    // After these failed loads the manager holds no language.
    EXPECT_EQ(m_manager.GetLanguageCount(), 0);

    Write("A.xml", LanguageXml("<id>A</id>"));
    Write("B.xml", LanguageXml("<id>B</id>"));
    Write("Cut.xml", LanguageXml("<id>C</id>").substr(0, 50));
    // Only A and B may be kept: the entries skipped are a non-Language element, an empty name, a
    // file that does not parse, a missing file and a missing filename attribute; the comment is
    // passed over.
    Write("Languages.xml", "<Languages><Program name=\"x\"/>"
                           "<Language name=\"A\" filename=\"A.xml\"/>"
                           "<!-- a comment between languages -->"
                           "<Other name=\"O\" filename=\"A.xml\"/>"
                           "<Language name=\"\" filename=\"A.xml\"/>"
                           "<Language name=\"Cut\" filename=\"Cut.xml\"/>"
                           "<Language name=\"Gone\" filename=\"Gone.xml\"/>"
                           "<Language name=\"B\" filename=\"B.xml\"/>"
                           "<Language name=\"NoFile\"/>"
                           "</Languages>");
    ASSERT_EQ(m_manager.LoadLanguagesList(ListPath()), 0);
    // No built-in language is loaded in this test, so index 0 is the first list entry.
    ASSERT_EQ(m_manager.GetLanguageCount(), 2);
    EXPECT_STREQ(m_manager.GetLanguageName(0), L"A");
    EXPECT_STREQ(m_manager.GetLanguageName(1), L"B");
}

TEST_F(LanguageTest, KnownLanguagesInTheirOrder)
{
    // Languages are added in table order, and their positions follow it.
    for (const KnownLanguageDefinition& known : kKnownLanguages)
        m_manager.AddKnownLanguage(known.EnglishName, known.NativeName, known.IconId);
    ASSERT_EQ(m_manager.GetKnownLanguages().size(), 8u);
    EXPECT_EQ(m_manager.GetKnownLanguages()[0].EnglishName, L"English");
    EXPECT_EQ(m_manager.GetKnownLanguages()[0].IconId, 182);
    // GetFlagImage returns the language's position in the known list, and -1 for a name not in it.
    EXPECT_EQ(m_manager.GetFlagImage(L"Portuguese"), 7);
    EXPECT_EQ(m_manager.GetKnownLanguages()[7].IconId, 245);
    EXPECT_EQ(m_manager.GetFlagImage(L"Klingon"), -1);
    EXPECT_STREQ(m_manager.GetNativeName(L"Russian"), L"\u0420\u0443\u0441\u0441\u043a\u0438\u0439");
    EXPECT_STREQ(m_manager.GetNativeName(L"French"), L"Fran\u00e7ais");
    // Name lookups compare case by case; an unknown name gives null.
    EXPECT_EQ(m_manager.GetNativeName(L"english"), nullptr);
}

TEST_F(LanguageTest, DebugModesLogEveryLoadAndLeaveTheIndentAsItWas)
{
    fs::path log = m_folder / "debug.log";
    // Opens the shared log in a debug mode so that the manager writes each load step; the other
    // arguments only fill the header.
    ASSERT_EQ(theLog.Open(Utf8ToWide(log.string()), OverwriteDebug, L"Ondrevo", L"3", L"0", L"Kelvarn",
                          L"site", L"Jan  1 2026", L"00:00:00"),
              0);
    Write("Good.xml", LanguageXml("<id>x</id>"));
    // NoName has a Program without name, Bad is cut-off XML and Gone is missing; the list still
    // loads because Good does.
    Write("NoName.xml", "<Language><Program/></Language>");
    Write("Bad.xml", "<Language>");
    Write("Languages.xml", "<Languages><Program name=\"x\"/>"
                           "<Language name=\"Good\" filename=\"Good.xml\"/>"
                           "<Language name=\"NoName\" filename=\"NoName.xml\"/>"
                           "<Language name=\"Bad\" filename=\"Bad.xml\"/>"
                           "<Language name=\"Gone\" filename=\"Gone.xml\"/></Languages>");
    ASSERT_EQ(m_manager.LoadLanguagesList(ListPath()), 0);
    // The indent level must be back to zero after every path, failed entries included.
    EXPECT_EQ(theLog.IndentLevel.load(), 0);
    Write("Languages.xml", "<Languages/>");
    // An empty Languages root lacks Program, giving -3; this early exit must also undo its indent.
    EXPECT_EQ(m_manager.LoadLanguagesList(ListPath()), -3);
    EXPECT_EQ(theLog.IndentLevel.load(), 0);
    theLog.Close();

    std::string text = ReadText(log);
    // Each logged line starts with "| ", nested steps carry one tab per level, and lines end in CR
    // LF.
    for (const char* line : {"| Loading languages list\r\n", "| \tLoading language file \"",
                             "/Good.xml\" for language \"Good\"...\r\n", "| \t\tSuccessfully loaded\r\n",
                             "| \t\tInvalid program name!\r\n", "| \t\tCould not load language file!\r\n",
                             "| \tSuccessfully loaded\r\n", "| \tCould not find \"Program\" element!\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(DefaultLanguage, TheEmbeddedFileIsTheResourceAndHoldsEveryIdTheCodeUses)
{
    std::span<const uint8_t> bytes = ondrevo::DefaultLanguageResource();
    std::ifstream in(ondrevo::test::SourceDir() / "resources" / "English.xml", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The embedded resource must equal the source file byte for byte.
    ASSERT_EQ(std::string(bytes.begin(), bytes.end()), file);

    CLanguageManager manager;
    ASSERT_EQ(manager.LoadDefaultLanguage(), 0);
    EXPECT_STREQ(manager.GetLanguageName(0), L"Default");

    // Every literal id handed to a lookup anywhere in the program has its English text.
    std::set<std::string> missing;
    for (const auto& entry : fs::recursive_directory_iterator(ondrevo::test::SourceDir() / "src")) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream source(entry.path());
        std::string code((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
        // Each call form is searched from every match onward, so several calls on one line are all
        // found.
        for (const std::string call : {"GetText(\"", "GetTextW(L\"", "LanguageText(\""}) {
            for (size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
                // Usage examples in comments name ids that need no text.
                const size_t lineStart = code.rfind('\n', at) + 1;
                if (code.compare(code.find_first_not_of(" \t", lineStart), 2, "//") == 0)
                    continue;
                size_t start = at + call.size();
                size_t end = code.find('"', start);
                std::string id = code.substr(start, end - start);
                // Only ids closed by a quote and parenthesis are checked, so calls that build the
                // id from parts are passed over.
                if (end != std::string::npos && code.compare(end, 2, "\")") == 0 &&
                    *manager.GetText(id.c_str()) == 0)
                    missing.insert(id);
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << "ids without an English text: " << ::testing::PrintToString(missing);

    // Each id has one text: a second one (as a merge may leave) is never read.
    std::set<std::string> seen, repeated;
    // Walks English.xml line by line; only an element that opens and closes on one line counts as
    // a text, and comments and closing tags are skipped.
    for (size_t at = file.find("\n"); at != std::string::npos; at = file.find('\n', at + 1)) {
        const size_t open = file.find_first_not_of(" \t", at + 1);
        if (open == std::string::npos || file[open] != '<' || file.compare(open, 2, "<!") == 0 ||
            file.compare(open, 2, "</") == 0)
            continue;
        // The id ends at a space, slash or '>', whichever comes first.
        const size_t nameEnd = file.find_first_of(" />", open + 1);
        const std::string id = file.substr(open + 1, nameEnd - open - 1);
        const size_t lineEnd = file.find('\n', open);
        if (file.substr(open, lineEnd - open).find("</" + id + ">") == std::string::npos)
            continue;
        // insert reports false for an id already seen, marking it as repeated.
        if (!seen.insert(id).second)
            repeated.insert(id);
    }
    EXPECT_TRUE(repeated.empty()) << "ids with two English texts: " << ::testing::PrintToString(repeated);
}
