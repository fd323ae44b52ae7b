/*
 * Tests for the name helpers and for CRecoveryOutput, which writes recovered files below a result
 * folder. The name helpers turn raw names into single, bounded UTF-8 parts and numbered variants.
 * The fixture opens the output in a fresh per-test sandbox that also holds an "outside" folder.
 * Tests plant files and symbolic links, then check what CreateFile names and where bytes land.
 * Each test calls EnterFolder before CreateFile, and files are then created in the folder last
 * entered.
 */
#include "engine/RecoveryOutput.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/Files.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

using ondrevo::test::FileBytes;

namespace {

void WriteText(const fs::path& path, const std::string& text)
{
    // Binary mode keeps the bytes exact. The temporary stream closes at the end of the statement,
    // so the file is complete before the output object looks at the folder.
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh result folder inside a fresh sandbox, so a test can check nothing lands beside it.
class RecoveryOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_sandbox = ondrevo::test::BuildScratchDir() / "recovery-output" / info->name();
        // Clears what an earlier run of the same test left behind; otherwise old files would push
        // new names to numbered ones.
        fs::remove_all(m_sandbox);
        fs::create_directories(m_sandbox / "result");
        fs::create_directories(m_sandbox / "outside");
        // An assertion in SetUp ends the test, so no test body runs without an open output.
        ASSERT_TRUE(m_output.Open((m_sandbox / "result").string()));
    }

    // Every file below the sandbox that is not below the result folder.
    std::vector<fs::path> FilesOutsideResult() const
    {
        std::vector<fs::path> found;
        // Planted links point into "outside", so anything written through one of them shows up
        // here.
        for (const auto& entry : fs::recursive_directory_iterator(m_sandbox / "outside"))
            found.push_back(entry.path());
        return found;
    }

    fs::path m_sandbox;
    CRecoveryOutput m_output;
};

} // namespace

TEST(SafeOutputNameTest, HostilePartsStayOneHarmlessName)
{
    // "." and ".." gain a leading underscore, an empty name becomes "_", and slashes or NUL become
    // "_". "..." passes unchanged. Lone surrogates and values past U+10FFFF each become the UTF-8
    // replacement character.
    struct Case
    {
        std::wstring in;
        std::string out;
    } cases[] = {
        {L"a.txt", "a.txt"},
        {L".", "_."},
        {L"..", "_.."},
        {L"", "_"},
        {L"a/b", "a_b"},
        {L"../../etc/passwd", ".._.._etc_passwd"},
        {std::wstring(L"a\0b", 3), "a_b"},
        {L"...", "..."},
        {L"caf\u00e9", "caf\xc3\xa9"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", "\xef\xbf\xbdx"},
        {std::wstring(1, static_cast<wchar_t>(0xDFFF)), "\xef\xbf\xbd"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xef\xbf\xbd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeOutputName(c.in), c.out);
}

TEST(SafeOutputNameTest, LongNamesAreCutOnCharacterBoundariesKeepingTheExtension)
{
    // 1000 x plus ".docx" is cut to 255 bytes from the stem, so the last six bytes are still
    // "x.docx".
    const std::string ascii = SafeOutputName(std::wstring(1000, L'x') + L".docx");
    EXPECT_EQ(ascii.size(), 255u);
    EXPECT_EQ(ascii.substr(249), "x.docx");

    // Two-byte characters: an odd limit must not split one.
    const std::string wide = SafeOutputName(std::wstring(600, L'\u00e9'), 255);
    // 600 two-byte characters under a limit of 255 give 127 whole characters, which is 254 bytes.
    EXPECT_EQ(wide.size(), 254u);

    // An absurd "extension" is not kept at the cost of the whole stem.
    const std::string dotted = SafeOutputName(L"a." + std::wstring(1000, L'y'));
    // With "a." and 1000 y, keeping the "extension" would leave no stem, so the cut falls at the
    // end and the name still starts "a.".
    EXPECT_EQ(dotted.size(), 255u);
    EXPECT_EQ(dotted.substr(0, 2), "a.");
}

TEST(SafeOutputNameTest, FolderPathsSplitAtBackslashesWithEveryPartMadeSafe)
{
    EXPECT_EQ(SafeOutputFolders(L"\\DOCS\\OLD\\"), (std::vector<std::string>{"DOCS", "OLD"}));
    EXPECT_EQ(SafeOutputFolders(L"[Lost Files]\\$$$Folder00000001"),
              (std::vector<std::string>{"[Lost Files]", "$$$Folder00000001"}));
    // Each ".." part becomes "_..", the empty part between the double backslash is dropped, and
    // "/" inside a part becomes "_".
    EXPECT_EQ(SafeOutputFolders(L"\\..\\..\\etc\\\\x/y"),
              (std::vector<std::string>{"_..", "_..", "etc", "x_y"}));
    EXPECT_TRUE(SafeOutputFolders(L"\\").empty());
}

TEST(SafeOutputNameTest, NumberedNamesStayWithinTheLimit)
{
    EXPECT_EQ(NumberedName("a.txt", 1, 255), "a (1).txt");
    EXPECT_EQ(NumberedName("README", 12, 255), "README (12)");
    EXPECT_EQ(NumberedName(".profile", 2, 255), ".profile (2)");
    const std::string longName = std::string(251, 'x') + ".txt";
    // 251 + 4 bytes already fill the limit, so the 4 bytes of " (3)" come out of the stem, and
    // ".txt" stays at the end.
    const std::string numbered = NumberedName(longName, 3, 255);
    EXPECT_EQ(numbered.size(), 255u);
    EXPECT_EQ(numbered.substr(numbered.size() - 8), " (3).txt");
}

TEST_F(RecoveryOutputTest, FilesLandInCreatedFoldersAndAreNeverOverwritten)
{
    ASSERT_TRUE(m_output.EnterFolder({"OVQ_UNDELETED", "C", "DOCS"}));
    // Written behind the output's back, so the first CreateFile finds the plain name taken and
    // numbers from 1.
    WriteText(m_sandbox / "result/OVQ_UNDELETED/C/DOCS/a.txt", "kept");

    for (const char* content : {"first", "second"}) {
        COutputFile file = m_output.CreateFile("a.txt");
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write(content, std::string(content).size()));
        EXPECT_TRUE(file.Close());
    }
    const fs::path folder = m_sandbox / "result/OVQ_UNDELETED/C/DOCS";
    EXPECT_EQ(FileBytes(folder / "a.txt"), "kept");
    EXPECT_EQ(FileBytes(folder / "a (1).txt"), "first");
    EXPECT_EQ(FileBytes(folder / "a (2).txt"), "second");

    COutputFile longOne = m_output.CreateFile(SafeOutputName(std::wstring(1000, L'n')));
    ASSERT_TRUE(longOne.IsOpen());
    EXPECT_EQ(longOne.Name().size(), m_output.NameLimit());
    // Path is relative to the result folder, with "/" between parts.
    EXPECT_EQ(longOne.Path(), "OVQ_UNDELETED/C/DOCS/" + longOne.Name());
}

TEST_F(RecoveryOutputTest, PlantedFolderLinkIsNeverEntered)
{
    fs::create_symlink(m_sandbox / "outside", m_sandbox / "result/OVQ_UNDELETED");
    // The first part is a link, so entering it is refused. CreateFile then has no entered folder
    // to write in.
    EXPECT_FALSE(m_output.EnterFolder({"OVQ_UNDELETED", "C"}));
    EXPECT_FALSE(m_output.CreateFile("x").IsOpen());

    fs::remove(m_sandbox / "result/OVQ_UNDELETED");
    fs::create_directories(m_sandbox / "result/OVQ_UNDELETED/C");
    fs::create_symlink(m_sandbox / "outside", m_sandbox / "result/OVQ_UNDELETED/C/DOCS");
    // A link deeper down the chain is refused too, even with real folders above it.
    EXPECT_FALSE(m_output.EnterFolder({"OVQ_UNDELETED", "C", "DOCS", "deeper"}));
    EXPECT_TRUE(FilesOutsideResult().empty());
}

TEST_F(RecoveryOutputTest, PlantedFileLinkIsNeverWrittenThrough)
{
    WriteText(m_sandbox / "outside/target", "untouched");
    ASSERT_TRUE(m_output.EnterFolder({"OVQ_UNDELETED"}));
    // One link to an existing file and one dangling link. Neither may be followed, so each
    // CreateFile must pick another name.
    fs::create_symlink(m_sandbox / "outside/target", m_sandbox / "result/OVQ_UNDELETED/x.bin");
    fs::create_symlink(m_sandbox / "outside/missing", m_sandbox / "result/OVQ_UNDELETED/y.bin");

    for (const char* name : {"x.bin", "y.bin"}) {
        COutputFile file = m_output.CreateFile(name);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.Write("data", 4));
        EXPECT_NE(file.Name(), name);
    }
    EXPECT_EQ(FileBytes(m_sandbox / "outside/target"), "untouched");
    // Opening through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(m_sandbox / "outside/missing"));
    EXPECT_EQ(FilesOutsideResult().size(), 1u);
}

TEST_F(RecoveryOutputTest, UnsafePartsAreRefusedEvenWhenPassedDirectly)
{
    // These parts are handed over without SafeOutputName, so the output itself has to reject them.
    EXPECT_FALSE(m_output.EnterFolder({"..", "outside"}));
    EXPECT_FALSE(m_output.EnterFolder({"a/../../outside"}));
    // An empty list enters the result folder itself.
    ASSERT_TRUE(m_output.EnterFolder({}));
    EXPECT_FALSE(m_output.CreateFile("../outside/x").IsOpen());
    EXPECT_FALSE(m_output.CreateFile("..").IsOpen());
    EXPECT_TRUE(FilesOutsideResult().empty());
}

TEST_F(RecoveryOutputTest, TimesAreSetFromFileTimes)
{
    ASSERT_TRUE(m_output.EnterFolder({"t"}));
    COutputFile file = m_output.CreateFile("t.txt");
    ASSERT_TRUE(file.Write("x", 1));
    // 2001-09-09 01:46:40 UTC and 1969-12-31 23:59:59 UTC.
    const uint64_t modified = 116444736000000000ull + 1000000000ull * 10000000ull;
    const uint64_t accessed = 116444736000000000ull - 10000000ull;
    ASSERT_TRUE(file.SetTimes(modified, accessed));
    ASSERT_TRUE(file.Close());
    struct stat info
    {
    };
    ASSERT_EQ(::stat((m_sandbox / "result/t/t.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1000000000);
    EXPECT_EQ(info.st_atime, -1);
}

TEST_F(RecoveryOutputTest, ManyFilesOfOneNameTakeAFewTriesEachAndPassOverNamesMadeOutside)
{
    ASSERT_TRUE(m_output.EnterFolder({"OVQ_UNDELETED", "C"}));
    const fs::path folder = m_sandbox / "result/OVQ_UNDELETED/C";
    WriteText(folder / "_ILE (5).TXT", "made outside");
    unsigned tries = 0;
    m_output.SetTryHook([&](const std::string&) { ++tries; });

    for (unsigned n = 0; n < 200; ++n) {
        tries = 0;
        COutputFile file = m_output.CreateFile("_ILE.TXT");
        ASSERT_TRUE(file.IsOpen()) << n;
        // The name, the remembered number, and one more where the one made outside stands.
        ASSERT_LE(tries, 3u) << "file " << n << " became " << file.Name();
        // Number 5 is already taken, so files from the sixth on are numbered one higher: n = 5
        // gets 6, and n = 199 gets 200.
        const unsigned number = n < 5 ? n : n + 1;
        EXPECT_EQ(file.Name(), n == 0 ? "_ILE.TXT" : NumberedName("_ILE.TXT", number, 255)) << n;
        ASSERT_TRUE(file.Write("x", 1));
    }
    EXPECT_EQ(FileBytes(folder / "_ILE (5).TXT"), "made outside");

    // Each folder keeps its own numbers, and a name freed again is taken first.
    ASSERT_TRUE(m_output.EnterFolder({"OVQ_UNDELETED", "D"}));
    // Folder D has no numbers yet, so the plain name is free.
    EXPECT_EQ(m_output.CreateFile("_ILE.TXT").Name(), "_ILE.TXT");
    ASSERT_TRUE(m_output.EnterFolder({"OVQ_UNDELETED", "C"}));
    fs::remove(folder / "_ILE.TXT");
    // Once the plain name is freed, it is tried first and taken.
    EXPECT_EQ(m_output.CreateFile("_ILE.TXT").Name(), "_ILE.TXT");
    tries = 0;
    // The plain name is taken again, so the second try goes to the number after 200, the last one
    // handed out in C. That makes two tries.
    EXPECT_EQ(m_output.CreateFile("_ILE.TXT").Name(), "_ILE (201).TXT");
    EXPECT_EQ(tries, 2u);
}
