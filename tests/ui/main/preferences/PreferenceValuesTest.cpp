// The preferences' rules without their widgets: the default size field's range and what OK on the
// Log File page stores and does to a real log file.
#include "ui/main/preferences/PreferenceValues.h"
#include "foundation/LogFile.h"
#include "foundation/ProgramInfo.h"
#include "foundation/RegistrySettings.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// ClampedDefaultSizeText returns the text that replaces what was typed when it lies outside 1 to
// 32, and nullopt when it may stand. Empty text becomes 1, and a number too long for any integer
// becomes 32.
TEST(DefaultSizeField, HoldsOneToThirtyTwo)
{
    struct Case
    {
        const wchar_t* typed;
        std::optional<std::wstring> replaced;
    };
    const Case cases[] = {
        {L"0", L"1"},
        {L"", L"1"},
        {L"45", L"32"},
        {L"33", L"32"},
        {L"99999999999999999999999", L"32"},
        {L"1", std::nullopt},
        {L"32", std::nullopt},
        {L"7", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampedDefaultSizeText(c.typed), c.replaced) << c.typed;
}

// Gives each test its own scratch folder, named after the test and emptied first, with its
// settings stored in store.xml there. ProgramName is set so the log file's header names the
// program, which one test checks.
class LogFileChoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = ondrevo::test::BuildScratchDir() / "log-choice" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_settings = std::make_unique<CRegistrySettings>(m_root / "store.xml");
        m_settings->Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
        theProgramInfo.SetValue("ProgramName", L"Ondrevo");
    }

    std::wstring LogPath(const char* name) const { return (m_root / name).wstring(); }

    static std::string Read(const std::wstring& path)
    {
        std::ifstream in{fs::path(path)};
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    uint32_t StoredMode() const
    {
        // 99 is a value that no test stores.
        uint32_t mode = 99;
        m_settings->GetDword(L"Options\\Preferences\\Log File", L"Mode", mode);
        return mode;
    }

    std::wstring StoredName() const
    {
        std::wstring name;
        m_settings->GetString(L"Options\\Preferences\\Log File", L"Name", name);
        return name;
    }

    fs::path m_root;
    std::unique_ptr<CRegistrySettings> m_settings;
};

// CommitLogFileChoice is given the settings, the log, the old name and mode, the new mode and the
// new name. An empty name overrides the chosen mode 3: mode 0 is stored and the log is closed.
TEST_F(LogFileChoiceTest, AnEmptyNameForcesModeZeroAndClosesTheLog)
{
    CLogFile log;
    const std::wstring name = LogPath("a.log");
    ASSERT_EQ(OpenLogWithProgramInfo(log, name, 1), 0);
    CommitLogFileChoice(*m_settings, log, {name, 1}, 3, L"");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(StoredMode(), 0u);
    EXPECT_EQ(StoredName(), L"");
}

TEST_F(LogFileChoiceTest, ANewNameReopensTheLogThereAndTheOldFileKeepsItsText)
{
    CLogFile log;
    const std::wstring oldName = LogPath("old.log");
    const std::wstring newName = LogPath("new.log");
    ASSERT_EQ(OpenLogWithProgramInfo(log, oldName, 1), 0);
    log.Printf("%s", "before the change");
    CommitLogFileChoice(*m_settings, log, {oldName, 1}, 1, newName);
    log.Printf("%s", "after the change");

    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(StoredName(), newName);
    const std::string oldText = Read(oldName);
    const std::string newText = Read(newName);
    EXPECT_NE(oldText.find("before the change"), std::string::npos);
    EXPECT_EQ(oldText.find("after the change"), std::string::npos);
    EXPECT_NE(newText.find("after the change"), std::string::npos);
    EXPECT_NE(newText.find("Ondrevo"), std::string::npos) << "the new file starts with the header";
}

TEST_F(LogFileChoiceTest, SwitchingToADebugModeKeepsTheOpenFile)
{
    CLogFile log;
    const std::wstring name = LogPath("a.log");
    ASSERT_EQ(OpenLogWithProgramInfo(log, name, 1), 0);
    log.Printf("%s", "first line");
    // This is the file's size after the header and the first line. The debug notice must come
    // after it, which shows the commit added to the open file rather than starting a new one.
    const size_t headerEnd = Read(name).size();
    CommitLogFileChoice(*m_settings, log, {name, 1}, 4, name);

    const std::string text = Read(name);
    EXPECT_NE(text.find("first line"), std::string::npos) << "not emptied by a re-open";
    EXPECT_NE(text.find("Debug mode enabled.", headerEnd), std::string::npos);
    EXPECT_TRUE(log.IsDebugMode());
    EXPECT_EQ(StoredMode(), 4u);
}

TEST_F(LogFileChoiceTest, ChoosingAModeOpensAndModeZeroCloses)
{
    CLogFile log;
    const std::wstring name = LogPath("a.log");
    // With no log before (an empty name and mode 0), choosing mode 3 opens the file.
    CommitLogFileChoice(*m_settings, log, {L"", 0}, 3, name);
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(StoredMode(), 3u);
    CommitLogFileChoice(*m_settings, log, {name, 3}, 0, name);
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(StoredMode(), 0u);
}

TEST_F(LogFileChoiceTest, AStoredModeTheListDoesNotOfferIsKept)
{
    m_settings->SetDword(L"Options\\Preferences\\Log File", L"Mode", 7, true);
    CLogFile log;
    // With no mode chosen (nullopt), the stored 7 stays and no log is opened.
    CommitLogFileChoice(*m_settings, log, {LogPath("a.log"), 7}, std::nullopt, LogPath("a.log"));
    EXPECT_EQ(StoredMode(), 7u);
    EXPECT_FALSE(log.IsOpen());
}

TEST_F(LogFileChoiceTest, TheNameIsCutTo1023Characters)
{
    CLogFile log;
    // A name of 2000 characters is stored cut to 1023.
    CommitLogFileChoice(*m_settings, log, {L"", 0}, 0, std::wstring(2000, L'n'));
    EXPECT_EQ(StoredName().size(), 1023u);
}

} // namespace
