/*
 * Tests CLogFile: the header block Open writes, the layout of entries as stamp, tabs and text,
 * Open's result codes and refusals, overwrite against append, mode changes, indent and length
 * limits, hex dumps, and whole entries under concurrent writers. Each test gets a directory named
 * by test and process id, removed on teardown. The fixture reads the file back: Lines splits it on
 * CR LF and fails on a line without one, and Entries keeps only the lines after a header, which is
 * bounded by two rules of 92 dashes.
 */
#include "foundation/LogFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps runs of the same test in parallel processes from sharing a
        // directory.
        m_dir = ondrevo::test::BuildScratchDir() /
                ("log-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_path = m_dir / "ondrevo.log";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    int Open(CLogFile& log, LogMode mode, const fs::path& path)
    {
        // These fixed values appear in the header's Program line checked below.
        return log.Open(path.wstring(), mode, L"Ondrevo", L"1", L"02", L"Kelvarn", L"https://kelvarn.example",
                        L"Dec 14 2026", L"09:41:07");
    }
    int Open(CLogFile& log, LogMode mode) { return Open(log, mode, m_path); }

    std::string Contents() const
    {
        std::ifstream file(m_path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The file's lines without their CR LF; every line must end with CR LF.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        const std::string text = Contents();
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "line without CR LF: " << text.substr(start);
            if (end == std::string::npos)
                break;
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    // The entries after the header (the lines after the second row of dashes).
    std::vector<std::string> Entries() const
    {
        const std::vector<std::string> lines = Lines();
        // Lines between an odd and an even rule belong to a header; after a second run is
        // appended, its rules make the count 4, so its header is skipped and later entries are
        // kept.
        const std::string rule(92, '-');
        std::vector<std::string> entries;
        int rules = 0;
        for (const std::string& line : lines) {
            if (line == rule)
                ++rules;
            else if (rules % 2 == 0 && rules > 0)
                entries.push_back(line);
        }
        return entries;
    }

    fs::path m_dir;
    fs::path m_path;
};

// True when the text has the shape of the pattern, in which '9' stands for any digit.
bool HasShape(const std::string& text, const std::string& pattern)
{
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // For example, "12:05:33 | " has the shape "99:99:99 | ", where each '9' matches any
        // digit.
        if (pattern[i] == '9' ? !digit : pattern[i] != text[i])
            return false;
    }
    return true;
}

// The entry without its "hh:mm:ss | " time stamp.
std::string WithoutStamp(const std::string& entry)
{
    EXPECT_TRUE(HasShape(entry.substr(0, 11), "99:99:99 | ")) << entry.substr(0, 40);
    // An entry shorter than the stamp gives an empty text after the failed expectation.
    return entry.size() < 11 ? std::string() : entry.substr(11);
}

TEST_F(LogFileTest, HeaderBlockHasEveryLineInOrder)
{
    CLogFile log;
    ASSERT_EQ(Open(log, OverwriteDebug), 0);
    const std::vector<std::string> lines = Lines();
    // The header holds at least the two rules, the debug line, Program, date/time, Windows version
    // and Locale, with Locale second to last.
    ASSERT_GE(lines.size(), 7u);
    const std::string rule(92, '-');
    EXPECT_EQ(lines.front(), rule);
    EXPECT_EQ(lines.back(), rule);
    EXPECT_EQ(lines[1], "Debug mode");
    EXPECT_EQ(lines[2],
              "Program:           Ondrevo 1.02 [Dec 14 2026 09:41:07] / Kelvarn [https://kelvarn.example]");
    EXPECT_TRUE(HasShape(lines[3], "Current date/time: 99.99.9999 99:99:99")) << lines[3];
    EXPECT_EQ(lines[4].rfind("Windows version:   ", 0), 0u) << lines[4];
    const std::string& locale = lines[lines.size() - 2];
    EXPECT_EQ(locale.rfind("Locale:            System Country: ", 0), 0u) << locale;
    EXPECT_NE(locale.find("), User Country: "), std::string::npos) << locale;
    EXPECT_NE(locale.find("), Geo: "), std::string::npos) << locale;

    CLogFile plain;
    const fs::path other = m_dir / "plain.log";
    ASSERT_EQ(Open(plain, Overwrite, other), 0);
    std::ifstream file(other, std::ios::binary);
    std::string first, second;
    std::getline(file, first);
    std::getline(file, second);
    // Outside the debug modes the Program line follows the first rule directly.
    EXPECT_EQ(second.rfind("Program:", 0), 0u) << "no debug line outside the debug modes";
}

TEST_F(LogFileTest, EntryCarriesStampTabsAndText)
{
    CLogFile log;
    ASSERT_EQ(Open(log, Overwrite), 0);
    // Two Indent calls give two tabs; after one Unindent the next entry has one.
    log.Indent();
    log.Indent();
    log.Printf("Opening %s file.", "$MFT");
    log.Unindent();
    log.PrintfW(L"Name: %ls, size %d", L"\u00e9t\u00e9 \u0416.txt", 12);
    // A text from a disk that looks like a format stays as it is when passed as an argument.
    log.Printf("%s", "100%s done");
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(WithoutStamp(entries[0]), "\t\tOpening $MFT file.");
    // A wide argument is written as UTF-8.
    EXPECT_EQ(WithoutStamp(entries[1]), "\tName: \xc3\xa9t\xc3\xa9 \xd0\x96.txt, size 12");
    EXPECT_EQ(WithoutStamp(entries[2]), "\t100%s done");
}

TEST_F(LogFileTest, OpenResults)
{
    CLogFile log;
    // -1 for an empty path or a mode outside the defined values, -2 when the file cannot be
    // created.
    EXPECT_EQ(Open(log, Overwrite, ""), -1);
    EXPECT_EQ(Open(log, static_cast<LogMode>(0)), -1);
    EXPECT_EQ(Open(log, static_cast<LogMode>(5)), -1);
    EXPECT_EQ(Open(log, static_cast<LogMode>(-1)), -1);
    EXPECT_EQ(Open(log, Overwrite, m_dir / "missing" / "x.log"), -2);
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(fs::exists(m_path)) << "a refused mode must not create the file";

    ASSERT_EQ(Open(log, Overwrite), 0);
    EXPECT_TRUE(log.IsOpen());
    // -3 while already open; the second file is not created and the open log keeps working.
    EXPECT_EQ(Open(log, Overwrite, m_dir / "second.log"), -3);
    EXPECT_FALSE(fs::exists(m_dir / "second.log"));
    log.Printf("still here");
    EXPECT_EQ(WithoutStamp(Entries().back()), "still here");

    struct stat status
    {
    };
    ASSERT_EQ(stat(m_path.c_str(), &status), 0);
    // The log file is created with mode 0600.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    log.Close();
    EXPECT_FALSE(log.IsOpen());
    const std::string before = Contents();
    // After Close, Printf leaves the file unchanged.
    log.Printf("after close");
    EXPECT_EQ(Contents(), before);
}

TEST_F(LogFileTest, RefusesLinksAndSpecialFiles)
{
    const fs::path target = m_dir / "precious.txt";
    std::ofstream(target) << "keep me";
    // The log path is a symbolic link to another file; both modes must refuse it and leave the
    // target as it was.
    fs::create_symlink(target, m_path);
    const fs::path fifo = m_dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    CLogFile log;
    EXPECT_EQ(Open(log, Overwrite), -2);
    EXPECT_EQ(Open(log, Append), -2);
    EXPECT_EQ(Open(log, Overwrite, fifo), -2);
    // A FIFO and a directory are refused with the same -2.
    EXPECT_EQ(Open(log, Overwrite, m_dir), -2);
    EXPECT_FALSE(log.IsOpen());
    std::ifstream kept(target);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

TEST_F(LogFileTest, OverwriteEmptiesAndAppendSeparatesRuns)
{
    std::ofstream(m_path, std::ios::binary) << "old text\r\n";
    {
        CLogFile log;
        ASSERT_EQ(Open(log, Overwrite), 0);
    }
    EXPECT_EQ(Contents().find("old text"), std::string::npos);
    EXPECT_EQ(Contents().rfind(std::string(92, '-'), 0), 0u);

    const std::string firstRun = Contents();
    {
        CLogFile log;
        ASSERT_EQ(Open(log, AppendDebug), 0);
    }
    const std::string both = Contents();
    ASSERT_EQ(both.rfind(firstRun, 0), 0u);
    // Appending to an existing file first writes two "|" lines, six bytes with their CR LF, then
    // the new header's rule.
    EXPECT_EQ(both.substr(firstRun.size(), 6 + 92), "|\r\n|\r\n" + std::string(92, '-'));

    fs::remove(m_path);
    {
        CLogFile log;
        ASSERT_EQ(Open(log, Append), 0);
    }
    // Appending to a file that does not exist writes no separator.
    EXPECT_EQ(Contents().rfind(std::string(92, '-'), 0), 0u) << "no separator in a new file";
}

TEST_F(LogFileTest, SetModeAnnouncesDebugChangesOnly)
{
    CLogFile log;
    log.SetMode(OverwriteDebug); // closed: nothing to write, but the mode counts
    EXPECT_TRUE(log.IsDebugMode());
    log.SetMode(Overwrite);
    EXPECT_FALSE(log.IsDebugMode());

    ASSERT_EQ(Open(log, Overwrite), 0);
    // A switch from one debug mode to another writes nothing; only turning debug on or off writes
    // an entry, giving two entries.
    log.SetMode(OverwriteDebug);
    log.SetMode(AppendDebug);
    log.SetMode(Append);
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(WithoutStamp(entries[0]), "Debug mode enabled.");
    EXPECT_EQ(WithoutStamp(entries[1]), "Debug mode disabled.");
}

TEST_F(LogFileTest, IndentAndLengthLimits)
{
    CLogFile log;
    for (int i = 0; i < 300; ++i)
        log.Indent();
    // Indent stops at 255.
    EXPECT_EQ(log.IndentLevel, 255);
    log.IndentLevel = 0;
    // Unindent at zero leaves the level at zero.
    log.Unindent();
    EXPECT_EQ(log.IndentLevel, 0);

    ASSERT_EQ(Open(log, Overwrite), 0);
    for (int i = 0; i < 50; ++i)
        log.Indent();
    log.Printf("fifty");
    log.Indent();
    // With the log open, an Indent past 50 leaves the level at zero, so this entry has no tabs.
    log.Printf("reset");
    EXPECT_EQ(log.IndentLevel, 0);
    // An empty text writes no entry.
    log.Printf("%s", "");
    // 32171 characters is the longest text written; 32172 and 40000 characters produce no entry at
    // all rather than a cut one.
    log.Printf("%s", std::string(32171, 'a').c_str());
    log.Printf("%s", std::string(32172, 'b').c_str());
    log.Printf("%s", std::string(40000, 'c').c_str());

    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(WithoutStamp(entries[0]), std::string(50, '\t') + "fifty");
    EXPECT_EQ(WithoutStamp(entries[1]), "reset");
    EXPECT_EQ(WithoutStamp(entries[2]), std::string(32171, 'a'));
}

TEST_F(LogFileTest, HexDumpLines)
{
    CLogFile log;
    ASSERT_EQ(Open(log, Overwrite), 0);
    unsigned char bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<unsigned char>(i < 16 ? 'A' + i : 0x1e + i);
    bytes[1] = 0x00;
    bytes[2] = 0xe9;
    log.HexDump(bytes, 20);
    log.HexDump(bytes, 0);
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Sixteen bytes per line in groups of four joined by '|', then five spaces and the bytes as
    // text; 0x00 shows as '.', while 0xe9 is written as it is.
    EXPECT_EQ(WithoutStamp(entries[0]), "41 00 e9 44|45 46 47 48|49 4a 4b 4c|4d 4e 4f 50     "
                                        "A.\xe9"
                                        "DEFGHIJKLMNOP");
    // A short last line pads the hex column with 36 spaces, three missing groups of 12, so its
    // text column starts at the same place; the zero-length dump writes nothing.
    EXPECT_EQ(WithoutStamp(entries[1]), "2e 2f 30 31|" + std::string(36, ' ') + "    ./01");
}

TEST_F(LogFileTest, EntriesOfManyThreadsStayWhole)
{
    CLogFile log;
    ASSERT_EQ(Open(log, Overwrite), 0);
    std::vector<std::thread> threads;
    // Six threads each write 100 entries of 3000 copies of their own letter.
    for (char id = 'a'; id < 'a' + 6; ++id)
        threads.emplace_back([&log, id] {
            const std::string text(3000, id);
            for (int i = 0; i < 100; ++i) {
                log.Indent();
                log.Printf("%s", text.c_str());
                log.Unindent();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 600u);
    for (const std::string& entry : entries) {
        // The indent level is shared, so other threads' Indent calls may show as extra tabs.
        std::string text = WithoutStamp(entry);
        text.erase(0, text.find_first_not_of('\t'));
        ASSERT_EQ(text.size(), 3000u);
        // An entry of one letter only shows that no other thread's text was mixed into it.
        ASSERT_EQ(text.find_first_not_of(text[0]), std::string::npos);
    }
}

} // namespace
