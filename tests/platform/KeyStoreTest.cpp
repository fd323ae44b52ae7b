/*
 * Tests CKeyStore, which keeps registry-style keys and typed values as XML in a file two folders
 * below a configuration root. Each test gets an empty scratch root of its own from SetUp; the
 * helpers write raw store content, read a file back as text, and report a path's mode bits. The
 * tests cover byte-exact round trips through a second store, the modes of the file and its folder,
 * case-blind key and value names, damaged or foreign files being moved aside, folders reached
 * through a link, and the choice of store file from XDG_CONFIG_HOME. As the tests expect, calls
 * return 0 on success, -1 for a missing key or a refused name, and -2 for a missing value.
 */
#include "platform/KeyStore.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace ondrevo::platform;
namespace fs = std::filesystem;

namespace {

// A fresh configuration folder per test, with the store's file inside its "Kelvarn" folder.
class KeyStoreTest : public ::testing::Test
{
protected:
    // Names the root after the running test so no two tests share a folder, and clears whatever an
    // earlier run left there.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = ondrevo::test::BuildScratchDir() / "keystore" / info->name();
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        // Only the path is set here: neither the "Kelvarn" folder nor the file exists yet, which
        // the tests that need the folder absent, made with a given mode, or replaced by a link
        // rely on.
        m_file = m_root / "Kelvarn" / "Ondrevo.xml";
    }

    // Puts raw text in place as the store file, bypassing the store, so a test can hand it damaged
    // or hand-written content.
    void WriteStoreFile(const std::string& content)
    {
        fs::create_directories(m_file.parent_path());
        // owner_all replaces the folder's permission bits, leaving read, write and search for the
        // owner alone (0700).
        fs::permissions(m_file.parent_path(), fs::perms::owner_all);
        std::ofstream(m_file) << content;
    }

    // Yields empty text for a file that cannot be opened, so a comparison against expected content
    // then fails.
    static std::string ReadText(const fs::path& file)
    {
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // lstat reports a link's own mode rather than its target's; the mask keeps permission, setuid,
    // setgid and sticky bits, and 0xFFFF, which no mode equals, stands for a path that cannot be
    // examined.
    static unsigned Mode(const fs::path& path)
    {
        struct stat info;
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
    }

    fs::path m_root;
    fs::path m_file;
};

// Backslash-separated key path of four parts; the tests also pass it with extra parts or in other
// case.
const std::wstring kKey = L"SOFTWARE\\Kelvarn\\Ondrevo\\Options";

} // namespace

// Each value is written through one store and read through a second opened on the same file,
// comparing type and raw bytes; several values are not well-formed for their type and must still
// come back unchanged.
TEST_F(KeyStoreTest, EveryValueReadsBackByteForByte)
{
    RegistryValue noData;
    noData.Type = REG_EXPAND_SZ;
    RegistryValue shortNumber;
    shortNumber.Type = REG_DWORD;
    shortNumber.Data = {1, 2};
    RegistryValue unterminated;
    unterminated.Type = REG_SZ;
    unterminated.Data = {'A', 0, 'B', 0};
    RegistryValue loneSurrogate;
    loneSurrogate.Type = REG_SZ;
    // Read as little-endian UTF-16 this is the unit 0xD800 with no low surrogate after it, then a
    // zero terminator.
    loneSurrogate.Data = {0x00, 0xD8, 0, 0};
    RegistryValue binary;
    binary.Type = REG_BINARY;
    binary.Data = {0, 0xFF, 0x10};
    RegistryValue otherType;
    // A type number without a REG_ name in this test, so its eight bytes can only be kept as they
    // are.
    otherType.Type = 11;
    otherType.Data = {1, 2, 3, 4, 5, 6, 7, 8};

    const std::pair<std::wstring, RegistryValue> values[] = {
        {L"Plain", RegistryValue::Text(L"C:\\Results\\ folder %TEMP%")},
        {L"Controls", RegistryValue::Text(L"line\r\nnext\ttab\x01 \x7f end  ", REG_SZ)},
        {L"Unicode", RegistryValue::Text(L"\u0416\u00e9\U0001F600\uFFFE")},
        {L"Empty text", RegistryValue::Text(L"")},
        {L"No data", noData},
        {L"Number", RegistryValue::Dword(0xFFFFFFFF)},
        {L"Short number", shortNumber},
        {L"Unterminated", unterminated},
        {L"Lone surrogate", loneSurrogate},
        {L"Binary", binary},
        {L"Other type", otherType},
    };
    {
        // The first store is destroyed at the end of this block, so the second store can read only
        // what reached the file.
        CKeyStore store(m_file);
        ASSERT_EQ(store.CreateKey(kKey), 0);
        for (const auto& [name, value] : values)
            ASSERT_EQ(store.SetValue(kKey, name, value), 0);
    }
    CKeyStore again(m_file);
    for (const auto& [name, value] : values) {
        RegistryValue read;
        ASSERT_EQ(again.QueryValue(kKey, name, read), 0);
        EXPECT_EQ(read.Type, value.Type);
        EXPECT_EQ(read.Data, value.Data) << ::testing::PrintToString(name);
    }
}

// The store's file is the user's alone; a folder the store makes is too, but a folder that was
// there keeps its mode: closing a shared one such as /tmp would lock everyone else out of it.
TEST_F(KeyStoreTest, FileAndFolderAreTheUsersAloneAndNoTemporaryFileStays)
{
    struct Case
    {
        const char* name;
        // A shared sticky folder (01777) and a world-writable one (0777) must keep their modes,
        // while a folder the store makes must end up at 0700.
        unsigned existingFolderMode; // 0: the store makes the folder
        unsigned folderModeAfter;
    };
    const Case cases[] = {
        {"a folder the store makes", 0, 0700},
        {"the user's own folder", 0750, 0750},
        {"a shared folder", 01777, 01777},
        {"a world-writable folder", 0777, 0777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the folder removed, so a case with mode 0 really has the store
        // make it.
        fs::remove_all(m_file.parent_path());
        if (c.existingFolderMode != 0) {
            fs::create_directories(m_file.parent_path());
            ASSERT_EQ(::chmod(m_file.parent_path().c_str(), c.existingFolderMode), 0);
        }
        CKeyStore store(m_file);
        ASSERT_EQ(store.CreateKey(kKey), 0);
        ASSERT_EQ(store.SetValue(kKey, L"Mode", RegistryValue::Dword(3)), 0);
        EXPECT_EQ(Mode(m_file.parent_path()), c.folderModeAfter);
        // 0600: read and write for the owner only, whatever the folder's mode was.
        EXPECT_EQ(Mode(m_file), 0600u);
        // Exactly one entry means the store file alone; a temporary file left behind by writing
        // would make two.
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_file.parent_path()))
            ++entries;
        EXPECT_EQ(entries, 1u);
    }
}

// Before the key exists, opening fails and querying or setting a value returns -1.
TEST_F(KeyStoreTest, KeysAndNamesCompareCaseBlindAndKeysImplyTheirParents)
{
    CKeyStore store(m_file);
    EXPECT_FALSE(store.OpenKey(kKey));
    RegistryValue value;
    EXPECT_EQ(store.QueryValue(kKey, L"Mode", value), -1);
    EXPECT_EQ(store.SetValue(kKey, L"Mode", RegistryValue::Dword(1)), -1);

    // A trailing separator is accepted, and creating the deepest key makes every parent, as the
    // next two opens show.
    ASSERT_EQ(store.CreateKey(kKey + L"\\Preferences\\"), 0);
    EXPECT_TRUE(store.OpenKey(L"software\\KELVARN"));
    // A doubled separator between parts addresses the same key; a key without the value gives -2,
    // not -1.
    EXPECT_TRUE(store.OpenKey(kKey + L"\\\\preferences"));
    EXPECT_EQ(store.QueryValue(kKey, L"Mode", value), -2);

    ASSERT_EQ(store.SetValue(kKey, L"Mode", RegistryValue::Dword(1)), 0);
    // "MODE" and "Mode" address one value: the write of 2 replaces the 1, and a query as "mode"
    // reads it back.
    ASSERT_EQ(store.SetValue(kKey, L"MODE", RegistryValue::Dword(2)), 0);
    ASSERT_EQ(store.QueryValue(kKey, L"mode", value), 0);
    EXPECT_EQ(value.Data, RegistryValue::Dword(2).Data);
    // The spelling of the first write stays in the file even though the later write used capitals.
    EXPECT_NE(ReadText(m_file).find("name=\"Mode\""), std::string::npos);
    // A name holding a newline is refused with -1.
    EXPECT_EQ(store.SetValue(kKey, L"bad\nname", RegistryValue::Dword(1)), -1);
}

// Each damaged file makes opening fail, is renamed with "Ondrevo.xml.damaged-" in its name and its
// content kept, and leaves no store file in place; the store then starts empty.
TEST_F(KeyStoreTest, DamagedFilesAreMovedAsideAndTheStoreStartsEmpty)
{
    const std::string cases[] = {
        "not xml at all",
        "<Registry><Key path=\"A\"><Value name=\"V\" type=\"REG_DWORD\">12",
        "<Settings/>",
        "<Registry><Other/></Registry>",
        "<Registry><Key path=\"A\"><Value type=\"REG_DWORD\">1</Value></Key></Registry>",
        "<Registry><Key path=\"A\"><Value name=\"V\" type=\"REG_NOTHING\">1</Value></Key></Registry>",
        "<Registry><Key path=\"A\"><Value name=\"V\" type=\"REG_DWORD\">-1</Value></Key></Registry>",
        "<Registry><Key path=\"A\"><Value name=\"V\" type=\"REG_DWORD\">4294967296</Value></Key></Registry>",
        "<Registry><Key path=\"A\"><Value name=\"V\" type=\"REG_BINARY\" "
        "encoding=\"hex\">0g</Value></Key></Registry>",
        "<Registry><Key path=\"A\"><Value name=\"V\" type=\"REG_SZ\">bad \\00zz "
        "escape</Value></Key></Registry>",
    };
    // Cases cover text that is not XML, a cut-off document, a wrong or unknown root child, a value
    // without a name, an unknown type, DWORD text outside 0 to 4294967295, a bad hex digit, and a
    // bad escape.
    for (const std::string& content : cases) {
        fs::remove_all(m_file.parent_path());
        WriteStoreFile(content);
        CKeyStore store(m_file);
        EXPECT_FALSE(store.OpenKey(L"A")) << content;
        fs::path aside = store.MovedAsideFile();
        ASSERT_FALSE(aside.empty()) << content;
        EXPECT_NE(aside.filename().string().find("Ondrevo.xml.damaged-"), std::string::npos);
        EXPECT_EQ(ReadText(aside), content);
        EXPECT_FALSE(fs::exists(m_file));

        // Creating a key writes a fresh store file, while the moved-aside file stays where it is.
        ASSERT_EQ(store.CreateKey(L"A"), 0);
        EXPECT_TRUE(fs::exists(aside)) << "a new file never replaces the moved one";
    }
}

// Two Key elements whose paths differ only in case merge into one key; the test expects the first
// value's 7, not the later 8, and an empty REG_SZ element to read as the empty text's data.
TEST_F(KeyStoreTest, HandWrittenFilesWithRepeatedKeysAndMissingParentsLoad)
{
    WriteStoreFile("<?xml version=\"1.0\"?>\n<Registry>\n"
                   "  <Key path=\"A\\B\\C\"><Value name=\"V\" type=\"REG_DWORD\">7</Value></Key>\n"
                   "  <Key path=\"a\\b\\c\"><Value name=\"v\" type=\"REG_DWORD\">8</Value>"
                   "<Value name=\"T\" type=\"REG_SZ\"></Value></Key>\n</Registry>\n");
    CKeyStore store(m_file);
    // A parent that was never written as its own Key element still opens.
    EXPECT_TRUE(store.OpenKey(L"A\\B"));
    RegistryValue value;
    ASSERT_EQ(store.QueryValue(L"A\\B\\C", L"V", value), 0);
    EXPECT_EQ(value.Data, RegistryValue::Dword(7).Data);
    ASSERT_EQ(store.QueryValue(L"A\\B\\C", L"T", value), 0);
    EXPECT_EQ(value.Data, RegistryValue::Text(L"").Data);
    EXPECT_TRUE(store.MovedAsideFile().empty());
}

// A link in place of the store file is moved aside with ".foreign-" in its name; the link's target
// keeps its content, and the new store file is a regular file.
TEST_F(KeyStoreTest, LinksAndOtherUsersFilesAreMovedAsideUntouched)
{
    fs::path target = m_root / "elsewhere.txt";
    std::ofstream(target) << "keep me";
    fs::create_directories(m_file.parent_path());
    fs::permissions(m_file.parent_path(), fs::perms::owner_all);
    fs::create_symlink(target, m_file);

    CKeyStore linked(m_file);
    EXPECT_FALSE(linked.OpenKey(L"A"));
    EXPECT_NE(linked.MovedAsideFile().filename().string().find(".foreign-"), std::string::npos);
    ASSERT_EQ(linked.CreateKey(L"A"), 0);
    EXPECT_EQ(ReadText(target), "keep me");
    EXPECT_FALSE(fs::is_symlink(m_file));

    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    // Only root may hand a file to another user id; that file is then refused and moved aside too.
    ASSERT_EQ(::chown(m_file.c_str(), 65534, 65534), 0);
    CKeyStore foreign(m_file);
    EXPECT_FALSE(foreign.OpenKey(L"A"));
    EXPECT_FALSE(foreign.MovedAsideFile().empty());
}

// With the "Kelvarn" folder being a link, creating a key fails with -1, nothing opens, and the
// link's target stays empty.
TEST_F(KeyStoreTest, AFolderThatIsNotTheUsersOwnIsNeitherReadNorWritten)
{
    fs::path real = m_root / "real";
    fs::create_directories(real);
    fs::create_symlink(real, m_file.parent_path());
    CKeyStore store(m_file);
    EXPECT_EQ(store.CreateKey(L"A"), -1);
    EXPECT_FALSE(store.OpenKey(L"A"));
    EXPECT_TRUE(fs::is_empty(real));
}

TEST_F(KeyStoreTest, UserStoreFollowsOwnXdgConfigHomeOnly)
{
    ::setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    // An absolute XDG_CONFIG_HOME is used as the configuration root.
    EXPECT_EQ(CKeyStore::UserStoreFile(), m_root / "Kelvarn" / "Ondrevo.xml");

    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    // A relative XDG_CONFIG_HOME is not taken as the root; the parent of the parent of the store
    // file is that root.
    EXPECT_NE(CKeyStore::UserStoreFile().parent_path().parent_path(), fs::path("relative/path"));

    // Set and missing: made with mode 0700 when the store is first written.
    const fs::path missing = m_root / "not-yet" / "config";
    ::setenv("XDG_CONFIG_HOME", missing.c_str(), 1);
    // A missing absolute root is still chosen, but only named, not made.
    const fs::path storeFile = CKeyStore::UserStoreFile();
    EXPECT_EQ(storeFile, missing / "Kelvarn" / "Ondrevo.xml");
    EXPECT_FALSE(fs::exists(missing)); // nothing is made before something is stored
    {
        CKeyStore store(storeFile);
        ASSERT_EQ(store.CreateKey(L"A"), 0);
    }
    struct stat info;
    ASSERT_EQ(::stat(missing.c_str(), &info), 0);
    // The first write makes the missing root, and with mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    ASSERT_EQ(::chown(m_root.c_str(), 65534, 65534), 0);
    ::setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    // Once the root belongs to another user, it is no longer chosen, nor is a missing folder
    // inside it.
    EXPECT_NE(CKeyStore::UserStoreFile().parent_path().parent_path(), m_root);
    // Nor is a missing folder made inside another user's folder.
    ::setenv("XDG_CONFIG_HOME", (m_root / "absent").c_str(), 1);
    EXPECT_NE(CKeyStore::UserStoreFile().parent_path().parent_path(), m_root / "absent");
}
