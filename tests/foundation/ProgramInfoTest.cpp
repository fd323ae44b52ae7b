/*
 * Tests CProgramInfo, a table of texts by key whose SetValue expands known #placeholders# once, at
 * the moment a value is stored, and whose LoadInfoFile reads an enciphered Info.xml from a program
 * folder to override values. BuiltIn fills a table the way the program starts. The InfoFileTest
 * fixture gives each test its own scratch folder and a fresh built-in table. Files are written
 * through EncodeInfoFile with the same passphrase and marker that Load hands to LoadInfoFile, so a
 * written file is accepted unless a case changes its bytes, key, marker, permissions or location.
 */
#include "foundation/ProgramInfo.h"

#include "foundation/ProgramInfoChecks.h"
#include "foundation/ProgramInfoDefaults.h"
#include "support/InfoFileEncoder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>
#include <fstream>

using ondrevo::test::EncipherInfoFile;
using ondrevo::test::EncodeInfoFile;
namespace fs = std::filesystem;

namespace {

const std::wstring kSite = L"https://www.kelvarn.example";

// Stores each built-in pair through SetValue, so the placeholders inside the built-in values are
// expanded the same way as any value stored later.
CProgramInfo BuiltIn()
{
    CProgramInfo info;
    for (const auto& [key, value] : BuiltInProgramInfo())
        info.SetValue(key, value);
    return info;
}

class InfoFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removing and recreating the folder keeps files from an earlier run out of the loader's
        // view.
        m_folder = ondrevo::test::BuildScratchDir() / "infofile" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_info = BuiltIn();
    }

    // The chmod to 0644 matters: a later test shows that a file others can write is Refused, and
    // with a umask of 0 the stream would create the file as 0666.
    void WriteInfoFile(const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(m_folder / "Info.xml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        ::chmod((m_folder / "Info.xml").c_str(), 0644);
    }

    void WriteXml(const std::string& xml)
    {
        WriteInfoFile(EncodeInfoFile(xml, kPassphrase, kInfoFileMarker));
    }

    // When a load fails, m_info keeps what it held before, which the faulty-file cases rely on.
    InfoFileStatus Load() { return m_info.LoadInfoFile(kPassphrase, kInfoFileMarker, m_folder); }

    const std::wstring kPassphrase = InfoFilePassphrase();
    fs::path m_folder;
    CProgramInfo m_info;
};

} // namespace

TEST(ProgramInfo, BuiltInValuesWithTheirPlaceholdersExpanded)
{
    CProgramInfo info = BuiltIn();
    // The short name in the id was expanded when the built-in value was stored, and #location# is
    // not a known placeholder, so it is left as it stands.
    EXPECT_EQ(info.GetValue("AuthorSiteURL"), kSite + L"/?id=OVQ30#location#");
    EXPECT_EQ(info.GetValue("ProgramInfoPageURL"), kSite + L"/Ondrevo/?id=OVQ30#location#");
    EXPECT_EQ(info.GetValue("ProgramRegistrySettingsPath"), L"SOFTWARE\\Kelvarn\\Ondrevo");
    EXPECT_EQ(info.GetValue("SuiteCopyrightYears"), info.GetValue("ProgramCopyrightYears"));
    EXPECT_EQ(info.GetValue("ProgramCopyrightYears").size(), 4u);

    // "Mmm dd yyyy" with the day padded by a blank, and "hh:mm:ss".
    std::wstring date = info.GetValue("CompilationDate");
    ASSERT_EQ(date.size(), 11u);
    EXPECT_TRUE(date[3] == L' ' && date[6] == L' ' && std::iswdigit(date[5]) && std::iswdigit(date[10]));
    // For days 1 to 9 the tens place is a blank, so either a blank or a digit is accepted there.
    EXPECT_TRUE(date[4] == L' ' || std::iswdigit(date[4]));
    std::wstring time = info.GetValue("CompilationTime");
    ASSERT_EQ(time.size(), 8u);
    EXPECT_TRUE(time[2] == L':' && time[5] == L':' && std::iswdigit(time[0]) && std::iswdigit(time[7]));
    EXPECT_EQ(InfoFilePassphrase(), L"pqzt7rsx_4bn#hye");
}

TEST(ProgramInfo, PlaceholdersAreExpandedOnceWhenAValueIsStored)
{
    CProgramInfo info = BuiltIn();
    info.SetValue("ProgramName", L"#program_name# Pro");
    EXPECT_EQ(info.GetValue("ProgramName"), L"Ondrevo Pro");

    info.SetValue("Motto", L"#program_name# by #unknown# #location#");
    // Only placeholders the table knows are replaced; #unknown# and #location# pass through
    // untouched.
    EXPECT_EQ(info.GetValue("Motto"), L"Ondrevo Pro by #unknown# #location#");

    // A value holding its own placeholder is put in once, not expanded again.
    info.SetValue("ProgramShortName", L"#program_short_name#");
    EXPECT_EQ(info.GetValue("ProgramShortName"), L"OVQ");

    // Values stored before a change keep what they were expanded with.
    info.SetValue("ProgramShortName", L"NEW");
    EXPECT_EQ(info.GetValue("AuthorSiteURL"), kSite + L"/?id=OVQ30#location#");
    // A key that was never set reads back as an empty string rather than failing.
    EXPECT_EQ(info.GetValue("NeverSet"), L"");
}

TEST_F(InfoFileTest, ValuesOfASoundFileReplaceTheBuiltInOnes)
{
    // The lines end in CRLF, a bare CR and LF alike, to show that line ends don't disturb parsing;
    // NewKey holds a two-byte UTF-8 sequence that must arrive as one wide character.
    WriteXml("<ProgramInfo>\r\n"
             "  <ProgramName>#program_name# Special</ProgramName>\r\n"
             "  <ProgramShortName>OVS</ProgramShortName>\r"
             "  <Empty></Empty>\n"
             "  <NewKey>\xD0\x96 #program_short_name#</NewKey>\n"
             "  <AuthorSite>http://other.example</AuthorSite>\n"
             "  <SupportAddress>help@other.example</SupportAddress>\n"
             "  <ProgramRegistrySettingsPath>SOFTWARE\\Other\\Brand</ProgramRegistrySettingsPath>\n"
             "</ProgramInfo>");
    ASSERT_EQ(Load(), InfoFileStatus::Applied);
    EXPECT_EQ(m_info.GetValue("ProgramName"), L"Ondrevo Special");
    EXPECT_EQ(m_info.GetValue("ProgramShortName"), L"OVS");
    // File values go through placeholder expansion too, and #program_short_name# already sees the
    // short name stored by the element before it; keys absent from the built-in table, such as
    // NewKey and Empty, are added.
    EXPECT_EQ(m_info.GetValue("NewKey"), L"\u0416 OVS");
    EXPECT_EQ(m_info.GetValue("Empty"), L"");
    EXPECT_EQ(m_info.GetValue("AuthorSite"), L"http://other.example");
    EXPECT_EQ(m_info.GetValue("SupportAddress"), L"help@other.example");
    EXPECT_EQ(m_info.GetValue("ProgramRegistrySettingsPath"), L"SOFTWARE\\Other\\Brand");
    // Expanded before the file was read: keeps the old short name.
    EXPECT_EQ(m_info.GetValue("AuthorSiteURL"), kSite + L"/?id=OVQ30#location#");
}

// Each bad value is dropped on its own: a registry path with a .. segment, a short name with path
// separators, file: and javascript: URLs, and an address holding a line break. The rest of the
// file still applies, so the status stays Applied and AuthorName, which has no such check, takes
// the file's value.
TEST_F(InfoFileTest, ValuesThatWouldMisleadTheProgramAreNotApplied)
{
    WriteXml("<ProgramInfo>"
             "<ProgramRegistrySettingsPath>SOFTWARE\\..\\Other</ProgramRegistrySettingsPath>"
             "<ProgramShortName>../../etc</ProgramShortName>"
             "<AuthorSite>file:///etc/passwd</AuthorSite>"
             "<ProgramInfoPageURL>javascript:alert(1)</ProgramInfoPageURL>"
             "<SupportAddress>a@b.example\nBcc: c@d.example</SupportAddress>"
             "<AuthorName>Someone Else</AuthorName>"
             "</ProgramInfo>");
    ASSERT_EQ(Load(), InfoFileStatus::Applied);
    EXPECT_EQ(m_info.GetValue("ProgramRegistrySettingsPath"), L"SOFTWARE\\Kelvarn\\Ondrevo");
    EXPECT_EQ(m_info.GetValue("ProgramShortName"), L"OVQ");
    EXPECT_EQ(m_info.GetValue("AuthorSite"), kSite);
    EXPECT_EQ(m_info.GetValue("ProgramInfoPageURL"), kSite + L"/Ondrevo/?id=OVQ30#location#");
    EXPECT_EQ(m_info.GetValue("SupportAddress"), L"support@kelvarn.example");
    EXPECT_EQ(m_info.GetValue("AuthorName"), L"Someone Else");
}

TEST_F(InfoFileTest, FaultyFilesLeaveTheBuiltInValues)
{
    // plain48 is the marker followed by an empty ProgramInfo element, padded with blanks to 48
    // bytes; plain40 is its first 40 bytes.
    std::string marker = kInfoFileMarker;
    std::vector<uint8_t> plain48(marker.begin(), marker.end());
    std::string empty = "<ProgramInfo/>";
    plain48.insert(plain48.end(), empty.begin(), empty.end());
    plain48.resize(48, ' ');
    std::vector<uint8_t> plain40(plain48.begin(), plain48.begin() + 40);

    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        InfoFileStatus status;
    } cases[] = {
        {"40 bytes", EncipherInfoFile(plain40, kPassphrase), InfoFileStatus::WrongSize},
        {"41 bytes",
         [&] {
             auto bytes = EncipherInfoFile(plain48, kPassphrase);
             bytes.resize(41);
             return bytes;
         }(),
         InfoFileStatus::WrongSize},
        {"48 bytes", EncipherInfoFile(plain48, kPassphrase), InfoFileStatus::Applied},
        {"wrong key",
         EncodeInfoFile("<ProgramInfo><ProgramName>X</ProgramName></ProgramInfo>", L"other", marker),
         InfoFileStatus::NoMarker},
        {"no marker",
         EncodeInfoFile("<ProgramInfo><ProgramName>X</ProgramName></ProgramInfo>", kPassphrase,
                        "________ThisIsNotTheMark_"),
         InfoFileStatus::NoMarker},
        {"bad xml", EncodeInfoFile("<ProgramInfo><ProgramName>X</ProgramInfo>", kPassphrase, marker),
         InfoFileStatus::NotXml},
        {"no ProgramInfo", EncodeInfoFile("<Other><ProgramName>X</ProgramName></Other>", kPassphrase, marker),
         InfoFileStatus::NoProgramInfo},
        {"over 1 MiB", std::vector<uint8_t>(1024 * 1024 + 8, 0), InfoFileStatus::Refused},
    };
    for (const auto& c : cases) {
        WriteInfoFile(c.bytes);
        // Each case starts from a fresh table so that nothing applied by one case carries into the
        // next. ProgramName must stay the built-in name every time, and for the 48-byte case this
        // shows that an empty ProgramInfo changes nothing.
        m_info = BuiltIn();
        EXPECT_EQ(Load(), c.status) << c.name;
        EXPECT_EQ(m_info.GetValue("ProgramName"), L"Ondrevo") << c.name;
    }
    fs::remove(m_folder / "Info.xml");
    EXPECT_EQ(Load(), InfoFileStatus::Missing);
}

TEST_F(InfoFileTest, AnUnknownProgramFolderNeverMeansTheCurrentFolder)
{
    WriteXml("<ProgramInfo><ProgramName>FromHere</ProgramName></ProgramInfo>");
    fs::path before = fs::current_path();
    // The file sits in the working directory, so resolving an empty folder path against it would
    // find the file; Missing shows that it is not resolved.
    fs::current_path(m_folder);
    InfoFileStatus status = m_info.LoadInfoFile(kPassphrase, kInfoFileMarker, "");
    // The working directory is restored before the checks run, so later tests don't run inside the
    // scratch folder.
    fs::current_path(before);
    EXPECT_EQ(status, InfoFileStatus::Missing);
    EXPECT_EQ(m_info.GetValue("ProgramName"), L"Ondrevo");
}

TEST_F(InfoFileTest, OnlyFilesNobodyElseCanChangeAreRead)
{
    const std::string xml = "<ProgramInfo><ProgramName>Changed</ProgramName></ProgramInfo>";
    WriteXml(xml);
    // Mode 0666 lets other users write the file, and that alone makes it Refused.
    ASSERT_EQ(::chmod((m_folder / "Info.xml").c_str(), 0666), 0);
    EXPECT_EQ(Load(), InfoFileStatus::Refused);

    fs::path real = m_folder / "real.xml";
    fs::rename(m_folder / "Info.xml", real);
    ASSERT_EQ(::chmod(real.c_str(), 0644), 0);
    // The target of the link has mode 0644 and belongs to us, yet the link is Refused, so links
    // themselves are turned away.
    fs::create_symlink(real, m_folder / "Info.xml");
    EXPECT_EQ(Load(), InfoFileStatus::Refused);
    EXPECT_EQ(m_info.GetValue("ProgramName"), L"Ondrevo");

    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    fs::remove(m_folder / "Info.xml");
    WriteXml(xml);
    // Only root can hand a file to uid 65534. A file owned by another user is Refused even with
    // mode 0644.
    ASSERT_EQ(::chown((m_folder / "Info.xml").c_str(), 65534, 65534), 0);
    EXPECT_EQ(Load(), InfoFileStatus::Refused);
    EXPECT_EQ(m_info.GetValue("ProgramName"), L"Ondrevo");
}

TEST(ProgramInfoChecks, RelativeKeyPaths)
{
    const struct
    {
        const wchar_t* path;
        bool ok;
    } cases[] = {
        {L"SOFTWARE\\Kelvarn\\Ondrevo", true},
        {L"Brand", true},
        {L"", false},
        {L"\\SOFTWARE", false},
        {L"SOFTWARE\\", false},
        {L"A\\\\B", false},
        {L"A\\..\\B", false},
        {L"A\nB", false},
    };
    // A relative key path must be non-empty, must not start or end with a backslash, and must
    // contain no empty segment, no .. segment and no line break.
    for (const auto& c : cases)
        EXPECT_EQ(IsRelativeKeyPath(c.path), c.ok) << ::testing::PrintToString(std::wstring(c.path));
}
