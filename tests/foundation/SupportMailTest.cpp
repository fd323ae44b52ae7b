/*
 * Checks the percent-encoding done by MailtoUrl and the way SendMailWithMapi starts the mail
 * program. The fixture puts a shell script named xdg-email first on PATH, in a fresh temporary
 * folder. The script writes its user id, its argument count, its first argument and HOME into a
 * record file, which the tests read to see how the program was run and as which user. SetUp clears
 * SUDO_UID, SUDO_GID and PKEXEC_UID, so each test sets only the ones it needs.
 */
#include "foundation/SupportMail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

TEST(SupportMail, MailtoUrlEncodesEverythingButTheAddress)
{
    // In the address, ? and = are encoded while @ is kept; in subject and body @ becomes %40 as
    // well, and blanks, parentheses, CR and LF are encoded everywhere.
    EXPECT_EQ(MailtoUrl("support@kelvarn.example", "Ondrevo 1.0 (Dec 14 2026)", ""),
              "mailto:support@kelvarn.example?subject=Ondrevo%201.0%20%28Dec%2014%202026%29");
    // Nothing in a text can add a recipient or a header.
    EXPECT_EQ(MailtoUrl("a@b.example?cc=x@y", "s&bcc=z@w", "line\r\nBcc: q"),
              "mailto:a@b.example%3Fcc%3Dx@y?subject=s%26bcc%3Dz%40w&body=line%0D%0ABcc%3A%20q");
    // Each UTF-8 byte becomes its own %XX in uppercase hex.
    EXPECT_EQ(MailtoUrl("a@b", "\xc3\xa9", ""), "mailto:a@b?subject=%C3%A9");
}

// A stand-in mail program first on PATH that records who ran it and with what.
class SupportMailLaunch : public testing::Test
{
protected:
    void SetUp() override
    {
        // Below the system's temporary folder, not the build folder: the unprivileged user must reach
        // the stand-in and write its record, whatever the access rights of the folders above the build.
        std::string pattern = (fs::temp_directory_path() / "ondrevo-mail-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so afterwards the string holds the name of the
        // folder it created.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        chmod(m_dir.c_str(), 0777); // the unprivileged user writes its record here
        const fs::path script = m_dir / "xdg-email";
        // printf writes no newline, so the record is just the four fields joined by |.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s|%s|%s' \"$(id -u)\" \"$#\" \"$1\" \"$HOME\" > '"
                              << (m_dir / "record").string() << "'\n";
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        // The script's folder goes first so it is found before any installed xdg-email; when PATH
        // is unset, a basic system path follows it.
        setenv("PATH", (m_dir.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
        unsetenv("SUDO_UID");
        unsetenv("SUDO_GID");
        unsetenv("PKEXEC_UID");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Record() const
    {
        std::ifstream file(m_dir / "record");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path m_dir;
};

TEST_F(SupportMailLaunch, RunsTheMailProgramAsTheInvokingUserWithOneArgument)
{
    // Under root the program has to run as the user given in SUDO_UID, here 65534; otherwise it
    // runs as the calling user.
    std::string expectedUser = std::to_string(getuid());
    if (geteuid() == 0) {
        setenv("SUDO_UID", "65534", 1);
        setenv("SUDO_GID", "65534", 1);
        expectedUser = "65534";
    }
    EXPECT_TRUE(
        SendMailWithMapi("support@kelvarn.example", nullptr, "Ondrevo 1.0; bug $(id)", nullptr, nullptr));
    const std::string record = Record();
    // The cut ends at the | after the URL, which drops HOME; the search starts past the user id,
    // the | after it, the count and the next |.
    EXPECT_EQ(record.substr(0, record.find('|', expectedUser.size() + 3)),
              expectedUser + "|1|mailto:support@kelvarn.example?subject=Ondrevo%201.0%3B%20bug%20%24%28id%29")
        << record;
}

TEST_F(SupportMailLaunch, RootWithoutAnInvokingUserStartsNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    // Root with no SUDO_UID, or with SUDO_UID 0, has no other user to run as, so nothing starts
    // and no record appears.
    EXPECT_FALSE(SendMailWithMapi(nullptr, "support@kelvarn.example", "subject", nullptr, nullptr));
    EXPECT_FALSE(fs::exists(m_dir / "record"));
    setenv("SUDO_UID", "0", 1);
    EXPECT_FALSE(SendMailWithMapi(nullptr, "support@kelvarn.example", "subject", nullptr, nullptr));
    EXPECT_FALSE(fs::exists(m_dir / "record"));
}

TEST_F(SupportMailLaunch, MissingMailProgramOrRecipientIsFalse)
{
    setenv("SUDO_UID", "65534", 1);
    // PATH now holds only the script's folder, and the script is deleted, so no mail program can
    // be found; a call with no recipient returns false too.
    setenv("PATH", m_dir.string().c_str(), 1);
    fs::remove(m_dir / "xdg-email");
    EXPECT_FALSE(SendMailWithMapi(nullptr, "support@kelvarn.example", "subject", nullptr, nullptr));
    EXPECT_FALSE(SendMailWithMapi(nullptr, nullptr, "subject", nullptr, nullptr));
}

} // namespace
