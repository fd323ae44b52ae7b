/*
 * Runs a copy of the built program in a child process with no display, to check start-up up to the
 * point where it would open the main window. Each test gets a fresh root holding the program
 * folder and an XDG configuration folder, so the settings store starts absent. Run forks, can drop
 * to user 65534, collects standard error through a pipe and returns the exit status. SetLog writes
 * log settings into the store before a run. Tests that need disk rights skip without them, and
 * those that switch users skip unless run as root.
 */
#include "app/DisplayConnection.h"
#include "app/OVQApp.h"
#include "foundation/ProgramInfoDefaults.h"
#include "foundation/SettingsDefaults.h"
#include "platform/KeyStore.h"
#include "platform/UserRights.h"
#include "support/InfoFileEncoder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using namespace ondrevo::platform;
namespace fs = std::filesystem;

namespace {

// ExitCode stays -1 when the child does not exit normally, for example when a signal kills it, so
// it never matches a real status.
struct RunResult
{
    int ExitCode = -1;
    std::string StandardError;
};

// A copy of the program with its languages in a folder of its own (world-readable, so that an
// unprivileged user can run it), and a configuration folder for its settings.
class StartUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = ondrevo::test::NewTempDir("ondrevo-startup");
        ASSERT_FALSE(m_root.empty());
        m_programFolder = m_root / "program";
        m_config = m_root / "config";
        fs::create_directories(m_programFolder);
        fs::create_directories(m_config);
        // The language files are taken from beside the built binary and placed beside the copy.
        fs::path built = ONDREVO_PROGRAM;
        fs::copy_file(built, m_programFolder / "ondrevo");
        for (const char* resource : {"Languages.xml", "English.xml"})
            fs::copy_file(built.parent_path() / resource, m_programFolder / resource);
        ::chmod(m_programFolder.c_str(), 0755);
    }

    void TearDown() override { fs::remove_all(m_root); }

    // This is where the program keeps its settings under XDG_CONFIG_HOME; the tests read and write
    // the file directly through CKeyStore.
    fs::path StoreFile() const { return m_config / "Kelvarn" / "Ondrevo.xml"; }

    // Runs the program with XDG_CONFIG_HOME set to the test's folder, as the unprivileged user
    // 65534 (with the given supplementary groups) when asked.
    RunResult Run(bool asNobody = false, std::vector<gid_t> groups = {})
    {
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        std::string program = (m_programFolder / "ondrevo").string();
        std::string xdg = "XDG_CONFIG_HOME=" + m_config.string();
        // Only these variables reach the program. No DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM
        // is set, so every run ends for want of a display whatever the host has. ASAN_OPTIONS is
        // passed on so the sanitizer settings still apply.
        std::vector<std::string> environment = {xdg, "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            environment.push_back(std::string("ASAN_OPTIONS=") + asan);
        // envp points into the strings of environment, which must stay alive and unchanged until
        // execve.
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        char* argv[] = {program.data(), nullptr};

        pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipeFds[1], 2);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            // Groups come first, then the gid, then the uid; after setuid the process could no
            // longer change the other two. Exit 120 marks a failed drop of rights and 121 a failed
            // exec, so neither can be taken for the program's own 1 or 2.
            if (asNobody && (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(65534) != 0 ||
                             ::setuid(65534) != 0))
                ::_exit(120);
            ::execve(program.c_str(), argv, envp.data());
            ::_exit(121);
        }
        ::close(pipeFds[1]);
        RunResult result;
        char chunk[4096];
        ssize_t got;
        // All of standard error is read before waitpid, so a child that fills the pipe is never
        // left blocked. End of file comes only because the parent closed its own write end above.
        while ((got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
            result.StandardError.append(chunk, static_cast<size_t>(got));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // The runs have no display: start-up goes through every step up to the main window, which it
    // cannot open, says so in one line and ends with status 2.
    static bool EndedForWantOfADisplay(const RunResult& result)
    {
        // The expected reason is the one for all three values unset, matching the environment Run
        // passes.
        return result.ExitCode == 2 &&
               result.StandardError == MissingDisplayReason(nullptr, nullptr, nullptr) + "\n";
    }

    // Reads in binary so the log's CR LF line ends compare exactly; a file that cannot be opened
    // reads as empty.
    static std::string ReadText(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // The key is created before its values are set. settingsPath lets a test aim at a settings
    // root other than the default.
    void SetLog(const std::wstring& settingsPath, uint32_t mode, const fs::path& log)
    {
        CKeyStore store(StoreFile());
        std::wstring key = settingsPath + L"\\Options\\Preferences\\Log File";
        ASSERT_EQ(store.CreateKey(key), 0);
        ASSERT_EQ(store.SetValue(key, L"Mode", RegistryValue::Dword(mode)), 0);
        ASSERT_EQ(store.SetValue(key, L"Name", RegistryValue::Text(log.wstring())), 0);
    }

    fs::path m_root;
    fs::path m_programFolder;
    fs::path m_config;
};

// GTEST_SKIP returns from the function it is written in, so this has to be a macro expanded in the
// test body. The do-while makes it a single statement.
#define REQUIRE_RIGHTS()                                                                                     \
    do {                                                                                                     \
        if (!IsUserAdministrator())                                                                          \
            GTEST_SKIP() << "the test user may not read disks";                                              \
    } while (0)

} // namespace

TEST_F(StartUpTest, AFirstStartWritesEveryDefaultAndASecondReadsThemBackUnchanged)
{
    REQUIRE_RIGHTS();
    RunResult first = Run();
    ASSERT_TRUE(EndedForWantOfADisplay(first)) << first.ExitCode << ": " << first.StandardError;

    struct stat info;
    // The store is readable only by its owner, in a folder only the owner may enter.
    ASSERT_EQ(::stat(StoreFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(StoreFile().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const std::string written = ReadText(StoreFile());
    CKeyStore store(StoreFile());
    // Every entry of kSettingDefaults must be stored under the default root with its exact value:
    // a string when it has Text, otherwise a number.
    for (const SettingDefault& setting : kSettingDefaults) {
        RegistryValue value;
        ASSERT_EQ(store.QueryValue(std::wstring(L"SOFTWARE\\Kelvarn\\Ondrevo\\") + setting.KeyPath,
                                   setting.ValueName, value),
                  0);
        EXPECT_EQ(value.Data, setting.Text ? RegistryValue::Text(setting.Text).Data
                                           : RegistryValue::Dword(setting.Number).Data);
    }

    // The second start must leave the store byte for byte as the first one wrote it.
    RunResult second = Run();
    ASSERT_TRUE(EndedForWantOfADisplay(second)) << second.StandardError;
    EXPECT_EQ(ReadText(StoreFile()), written);
}

TEST_F(StartUpTest, WithoutRightsTheMessageShowsAndNothingIsLeftBehind)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "dropping to another user needs root";
    // The unprivileged user's own settings ask for a log: a refused start must not open it.
    ASSERT_EQ(::chown(m_config.c_str(), 65534, 65534), 0);
    // The log folder belongs to 65534, so a log the refused start opened would appear here.
    fs::path logFolder = m_root / "logs";
    fs::create_directories(logFolder);
    ASSERT_EQ(::chown(logFolder.c_str(), 65534, 65534), 0);
    SetLog(L"SOFTWARE\\Kelvarn\\Ondrevo", 1, logFolder / "ondrevo.log");
    // SetLog ran as root, so the store and its folder are handed to 65534 to be readable by the
    // user the program runs as.
    ASSERT_EQ(::chown(StoreFile().parent_path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(StoreFile().c_str(), 65534, 65534), 0);
    const std::string before = ReadText(StoreFile());

    // Run with no groups drops every supplementary group, so the child has no disk rights.
    RunResult result = Run(true);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.StandardError,
              std::string(COVQApp::kRightsCaption) + "\n" + COVQApp::kRightsText + "\n");
    // The opening words are matched literally, so a change to the wording of kRightsText shows up
    // here.
    EXPECT_NE(result.StandardError.find("Administrator rights\nPlease run the program under an account with "
                                        "administrative rights.\nTo get direct access"),
              std::string::npos);
    EXPECT_EQ(ReadText(StoreFile()), before);
    EXPECT_TRUE(fs::is_empty(logFolder));
    // Exactly one entry, the store itself: the refused start left no other file beside it.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(StoreFile().parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(StartUpTest, AMemberOfTheDiskGroupMayStart)
{
    struct group* disk = ::getgrnam("disk");
    if (::geteuid() != 0 || !disk)
        GTEST_SKIP() << "needs root to become another user, and a \"disk\" group";
    ASSERT_EQ(::chown(m_config.c_str(), 65534, 65534), 0);
    // Membership of the disk group alone is enough rights: the start reaches the display step and
    // creates a store that 65534 owns.
    RunResult result = Run(true, {disk->gr_gid});
    EXPECT_TRUE(EndedForWantOfADisplay(result)) << result.StandardError;
    struct stat info;
    ASSERT_EQ(::stat(StoreFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
}

TEST_F(StartUpTest, AStoredLogModeAndNameOpenTheLogWithTheLanguagesLoaded)
{
    REQUIRE_RIGHTS();
    fs::path log = m_root / "debug.log";
    SetLog(L"SOFTWARE\\Kelvarn\\Ondrevo", 2, log);
    RunResult result = Run();
    ASSERT_TRUE(EndedForWantOfADisplay(result)) << result.StandardError;
    std::string text = ReadText(log);
    // Mode 2 writes the debug header, with CR LF line ends, into the named file.
    EXPECT_NE(text.find("\r\nDebug mode\r\nProgram:           Ondrevo 3.0 ["), std::string::npos) << text;
    EXPECT_NE(text.find("] / Kelvarn [https://www.kelvarn.example]\r\n"), std::string::npos) << text;
    // The list beside the program names the English file, which loads.
    EXPECT_NE(text.find("| Loading languages list\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/English.xml\" for language \"English\"...\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("| \t\tSuccessfully loaded\r\n"), std::string::npos) << text;

    // Mode 3 with an empty name opens nothing.
    fs::remove(log);
    SetLog(L"SOFTWARE\\Kelvarn\\Ondrevo", 3, "");
    // The removed log must not come back: with no name, the run opens no file at the old path.
    ASSERT_TRUE(EndedForWantOfADisplay(Run()));
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(StartUpTest, AnOverrideFileIsAppliedBeforeTheSettingsAreRead)
{
    REQUIRE_RIGHTS();
    // The info file is encoded with the program's passphrase and marker, and it renames the
    // program and moves its settings root.
    std::vector<uint8_t> info = ondrevo::test::EncodeInfoFile(
        "<ProgramInfo><ProgramName>Rebranded</ProgramName>"
        "<ProgramRegistrySettingsPath>SOFTWARE\\Other\\Brand</ProgramRegistrySettingsPath></ProgramInfo>",
        InfoFilePassphrase(), kInfoFileMarker);
    {
        std::ofstream out(m_programFolder / "Info.xml", std::ios::binary);
        out.write(reinterpret_cast<const char*>(info.data()), static_cast<std::streamsize>(info.size()));
    }
    ::chmod((m_programFolder / "Info.xml").c_str(), 0644);
    fs::path log = m_root / "brand.log";
    // The log is configured only under the new root, so a log that opens at all shows the override
    // was applied before the settings were read.
    SetLog(L"SOFTWARE\\Other\\Brand", 1, log);

    RunResult result = Run();
    ASSERT_TRUE(EndedForWantOfADisplay(result)) << result.StandardError;
    EXPECT_NE(ReadText(log).find("Program:           Rebranded 3.0 ["), std::string::npos);
    CKeyStore store(StoreFile());
    // The defaults land under the new root, and nothing is written under the default one.
    EXPECT_TRUE(store.OpenKey(L"SOFTWARE\\Other\\Brand\\Options\\Preferences\\Search"));
    EXPECT_FALSE(store.OpenKey(L"SOFTWARE\\Kelvarn\\Ondrevo"));
}
