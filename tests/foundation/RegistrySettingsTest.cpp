/*
 * Tests CRegistrySettings, which loads a table of defaults (kSettingDefaults) under a settings
 * path from a CKeyStore file. It checks the type and size of each stored value, writes the default
 * wherever a value is missing or ill-typed, and afterwards serves reads from memory. The tests
 * open their own CKeyStore on the same file, through Prepare before a load and through Stored
 * after it, to see what actually reached the file apart from the object under test. Each key is
 * joined to kSettingsPath with a backslash, the same root that Load receives.
 */
#include "foundation/RegistrySettings.h"

#include "foundation/SettingsDefaults.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace ondrevo::platform;
namespace fs = std::filesystem;

namespace {

const std::wstring kSettingsPath = L"SOFTWARE\\Kelvarn\\Ondrevo";
const std::wstring kLogKey = L"Options\\Preferences\\Log File";
const std::wstring kLastKey = L"Options\\Last Settings";

class RegistrySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::path root = ondrevo::test::BuildScratchDir() / "settings" /
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        // The store file sits one folder below the per-test root, so tests can set that folder's
        // rights or replace it with a symlink; removing the root leaves each test an empty store.
        m_file = root / "Kelvarn" / "Ondrevo.xml";
    }

    // Values put into the store before the settings are loaded.
    void Prepare(const std::wstring& keyPath, const std::wstring& name, const RegistryValue& value)
    {
        // Each helper opens a store just for its own call, so no open store is shared with the
        // settings object being tested.
        CKeyStore store(m_file);
        ASSERT_EQ(store.CreateKey(kSettingsPath + L"\\" + keyPath), 0);
        ASSERT_EQ(store.SetValue(kSettingsPath + L"\\" + keyPath, name, value), 0);
    }

    RegistryValue Stored(const std::wstring& keyPath, const std::wstring& name)
    {
        CKeyStore store(m_file);
        RegistryValue value;
        EXPECT_EQ(store.QueryValue(kSettingsPath + L"\\" + keyPath, name, value), 0);
        return value;
    }

    // Builds a value of any type and bytes, used for the sizes and type pairs that Load is
    // expected to reject.
    static RegistryValue Raw(uint32_t type, std::vector<uint8_t> data)
    {
        RegistryValue value;
        value.Type = type;
        value.Data = std::move(data);
        return value;
    }

    fs::path m_file;
};

} // namespace

TEST_F(RegistrySettingsTest, FirstRunWritesEveryDefaultAndASecondRunReadsThemBack)
{
    {
        // The first load finds an empty store and writes every default; the scope destroys the
        // object before the file is inspected.
        CRegistrySettings settings(m_file);
        settings.Load(kSettingsPath);
    }
    struct stat info;
    ASSERT_EQ(::stat(m_file.c_str(), &info), 0);
    // The store file is created readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    for (const SettingDefault& setting : kSettingDefaults) {
        RegistryValue value = Stored(setting.KeyPath, setting.ValueName);
        if (setting.Text) {
            EXPECT_EQ(value.Type, REG_EXPAND_SZ) << setting.ValueName;
            EXPECT_EQ(value.Data, RegistryValue::Text(setting.Text).Data);
            // A text default is stored as REG_EXPAND_SZ in UTF-16 with its terminating zero, so a
            // 7-character text takes 2 × 8 = 16 bytes.
            EXPECT_EQ(value.Data.size(), 2 * (std::wcslen(setting.Text) + 1));
        } else {
            EXPECT_EQ(value.Type, REG_DWORD) << setting.ValueName;
            EXPECT_EQ(value.Data, RegistryValue::Dword(setting.Number).Data);
        }
    }

    // The file content after the first run is kept, to show that a second load with every value
    // present leaves the file byte for byte unchanged.
    std::ifstream before(m_file);
    std::string firstContent((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    CRegistrySettings again(m_file);
    again.Load(kSettingsPath);
    for (const SettingDefault& setting : kSettingDefaults) {
        if (setting.Text) {
            // The sentinel starting values show that GetString and GetDword overwrite the out
            // value on success.
            std::wstring text = L"untouched";
            ASSERT_EQ(again.GetString(setting.KeyPath, setting.ValueName, text), 0);
            EXPECT_EQ(text, setting.Text);
        } else {
            uint32_t number = 12345;
            ASSERT_EQ(again.GetDword(setting.KeyPath, setting.ValueName, number), 0);
            EXPECT_EQ(number, setting.Number);
        }
    }
    std::ifstream after(m_file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()),
              firstContent);
}

TEST_F(RegistrySettingsTest, StoredValuesAreCheckedAndIllTypedOnesReplacedByTheirDefaults)
{
    const struct
    {
        const wchar_t* key;
        const wchar_t* name;
        RegistryValue stored;
        bool kept;
    } cases[] = {
        {L"Options\\Last Settings", L"Result Folder", RegistryValue::Text(L"D:\\Found", REG_SZ), true},
        {L"Options\\Preferences\\Log File", L"Name", RegistryValue::Text(L"%TEMP%\\log\r\n\x01.txt"), true},
        {L"Options\\Preferences", L"Language", Raw(REG_EXPAND_SZ, {}), false},       // size 0
        {L"Options\\Preferences\\Log File", L"Mode", Raw(REG_DWORD, {3, 0}), false}, // 2-byte number
        {L"Options\\Preferences\\Search", L"Skip temporary files", RegistryValue::Text(L"1"), false},
        {L"Options\\GUI\\Main dialog", L"Left", Raw(REG_BINARY, {1, 0, 0, 0}), false},
        {L"Options\\Preferences", L"Language", RegistryValue::Dword(7), false},
        {L"Options\\Preferences", L"Language", Raw(REG_SZ, {'D', 0, 'e', 0, 'u'}), false}, // odd length
    };
    for (const auto& c : cases) {
        // Removing the folder gives each case a store that holds just its one prepared value.
        fs::remove_all(m_file.parent_path());
        Prepare(c.key, c.name, c.stored);
        CRegistrySettings settings(m_file);
        settings.Load(kSettingsPath);
        const SettingDefault* setting = FindSettingDefault(c.key, c.name);
        ASSERT_NE(setting, nullptr);
        // A rejected value is replaced in the store as well as in memory, and it takes the
        // default's own type.
        RegistryValue expected = c.kept          ? c.stored
                                 : setting->Text ? RegistryValue::Text(setting->Text)
                                                 : RegistryValue::Dword(setting->Number);
        EXPECT_EQ(Stored(c.key, c.name).Data, expected.Data) << c.name;
        EXPECT_EQ(Stored(c.key, c.name).Type, expected.Type) << c.name;
        if (setting->Text) {
            std::wstring text;
            ASSERT_EQ(settings.GetString(c.key, c.name, text), 0);
            // Converting the text back through RegistryValue::Text shows that the value read has
            // the same bytes as the stored one, terminator included.
            EXPECT_EQ(RegistryValue::Text(text).Data, expected.Data) << c.name;
        } else {
            uint32_t number = 99;
            ASSERT_EQ(settings.GetDword(c.key, c.name, number), 0);
            EXPECT_EQ(number, setting->Number) << c.name;
        }
    }
}

TEST_F(RegistrySettingsTest, ATextWithoutItsTerminatingZeroIsReadWhole)
{
    // The four bytes are two UTF-16 characters with no zero after them, and both come back.
    Prepare(kLogKey, L"Name", Raw(REG_SZ, {'a', 0, 'b', 0}));
    CRegistrySettings settings(m_file);
    settings.Load(kSettingsPath);
    std::wstring text;
    ASSERT_EQ(settings.GetString(kLogKey, L"Name", text), 0);
    EXPECT_EQ(text, L"ab");
}

TEST_F(RegistrySettingsTest, ChangesReachMemoryAndStoreButOutsideChangesAreNotSeen)
{
    Prepare(kLastKey, L"Result Folder", RegistryValue::Text(L"old", REG_SZ));
    CRegistrySettings settings(m_file);
    settings.Load(kSettingsPath);

    // With true the value is also written to the store, where it becomes REG_EXPAND_SZ even though
    // the prepared value was REG_SZ.
    ASSERT_EQ(settings.SetString(kLastKey, L"Result Folder", L"/srv/recovered", true), 0);
    std::wstring text;
    ASSERT_EQ(settings.GetString(kLastKey, L"Result Folder", text), 0);
    EXPECT_EQ(text, L"/srv/recovered");
    RegistryValue stored = Stored(kLastKey, L"Result Folder");
    EXPECT_EQ(stored.Type, REG_EXPAND_SZ);
    EXPECT_EQ(stored.Data, RegistryValue::Text(L"/srv/recovered").Data);

    // A value set from outside after the load stays unseen.
    Prepare(kLogKey, L"Mode", RegistryValue::Dword(4));
    uint32_t mode = 77;
    ASSERT_EQ(settings.GetDword(kLogKey, L"Mode", mode), 0);
    // GetDword answers from memory, filled once by Load, so it returns the Mode held since then
    // and not the 4 written afterwards.
    EXPECT_EQ(mode, 0u);

    // A pair outside the table is added and written through.
    ASSERT_EQ(settings.SetDword(L"Options\\General\\Version", L"Number", 0x30000, true), 0);
    // Find returns a position in the table, or -1 on a miss; the pair added here lands at 16 or
    // beyond.
    EXPECT_GE(settings.Find(L"Options\\General\\Version", L"Number"), 16);
    EXPECT_EQ(Stored(L"Options\\General\\Version", L"Number").Data, RegistryValue::Dword(0x30000).Data);
}

TEST_F(RegistrySettingsTest, MissesAndKindMismatchesLeaveTheOutValueAlone)
{
    CRegistrySettings settings(m_file);
    settings.Load(kSettingsPath);
    uint32_t number = 42;
    // Neither a key outside the table nor a name that holds text gives a number, and both return
    // -1 without writing to number.
    EXPECT_EQ(settings.GetDword(L"Options\\Other", L"Anything", number), -1);
    EXPECT_EQ(settings.GetDword(L"Options\\Preferences", L"Language", number), -1);
    EXPECT_EQ(number, 42u);
    std::wstring text = L"kept";
    EXPECT_EQ(settings.GetString(kLogKey, L"name", text), -1) << "lookups are exact";
    EXPECT_EQ(settings.GetString(kLogKey, L"Mode", text), -1);
    EXPECT_EQ(text, L"kept");
    EXPECT_EQ(settings.Find(kLogKey, L"Nothing"), -1);
}

TEST_F(RegistrySettingsTest, ADamagedStoreIsMovedAsideAndTheDefaultsTakeOver)
{
    // The folder is given owner-only rights and the file gets a truncated XML start that cannot be
    // parsed. Load must move the file aside to the path it reports and then write the defaults
    // afresh.
    fs::create_directories(m_file.parent_path());
    fs::permissions(m_file.parent_path(), fs::perms::owner_all);
    std::ofstream(m_file) << "<Registry><Key path=\"SOFTWARE";
    CRegistrySettings settings(m_file);
    settings.Load(kSettingsPath);
    EXPECT_FALSE(settings.KeyStore().MovedAsideFile().empty());
    EXPECT_TRUE(fs::exists(settings.KeyStore().MovedAsideFile()));
    // The default is read back from the newly written store, which shows the defaults were written
    // after the damaged file was moved aside.
    EXPECT_EQ(Stored(L"Options\\Preferences\\Search", L"Default size of deleted file").Data,
              RegistryValue::Dword(1024).Data);
}

TEST_F(RegistrySettingsTest, AStoreThatCannotBeWrittenKeepsValuesInMemory)
{
    // The store's folder is a relative symlink to a sibling folder, and the store does not write
    // through it. Reads still return defaults, and SetString returns -1 while memory takes the new
    // value; the sibling folder stays empty.
    fs::create_directories(m_file.parent_path().parent_path() / "elsewhere");
    fs::create_symlink("elsewhere", m_file.parent_path());
    CRegistrySettings settings(m_file);
    settings.Load(kSettingsPath);
    std::wstring language;
    ASSERT_EQ(settings.GetString(L"Options\\Preferences", L"Language", language), 0);
    EXPECT_EQ(language, L"English");
    EXPECT_EQ(settings.SetString(L"Options\\Preferences", L"Language", L"German", true), -1);
    ASSERT_EQ(settings.GetString(L"Options\\Preferences", L"Language", language), 0);
    EXPECT_EQ(language, L"German");
    EXPECT_TRUE(fs::is_empty(m_file.parent_path().parent_path() / "elsewhere"));
}
