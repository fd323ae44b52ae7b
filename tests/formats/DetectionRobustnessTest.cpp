// Cut, damaged and random data must end detection and sizing with a result reached by the rules:
// never a crash, an endless walk, or a fault that only the guard around sizing catches.
#include "FormatSamples.h"
#include "formats/FileTypes.h"
#include "formats/detect/DetectFileSize.h"
#include "formats/detect/DetectFileType.h"
#include "foundation/LogFile.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace ondrevo::test;
using namespace std::string_view_literals;
namespace fs = std::filesystem;

// One type per size rule keyed on a first extension, and one without a rule.
std::vector<const FileType*> TypesWithRules()
{
    std::vector<const FileType*> types;
    for (const wchar_t* name : {L"bmp", L"png", L"psd", L"jpg", L"gif", L"mov", L"riff", L"avi", L"zip",
                                L"docx", L"rar", L"wmf", L"htm", L"exe", L"hlp", L"txt"})
        types.push_back(theFileTypes.FindByFileName(std::wstring(L"x.") + name));
    return types;
}

void DetectAndSizeEveryWay(const std::vector<uint8_t>& data, const std::string& what)
{
    static const std::vector<const FileType*> types = TypesWithRules();
    CMemoryReader memory(data);
    const DetectedType kind = DetectFileType(memory.Reader());
    EXPECT_GE(static_cast<int>(kind), 0) << what;
    EXPECT_LE(static_cast<int>(kind), static_cast<int>(DetectedType::Unknown)) << what;
    // The Complete Search passes over clusters the quick test rules out: it must never rule out
    // damaged data that detection still names.
    if (kind != DetectedType::Unknown) {
        std::vector<uint8_t> head = data;
        head.resize(std::max<size_t>(head.size(), MayDetectFileTypeBytes), CDataReader::kFiller);
        EXPECT_TRUE(MayDetectFileType(head.data())) << what;
    }
    for (const FileType* type : types) {
        ASSERT_NE(type, nullptr);
        DetectFileSize(*type, memory.Reader());
    }
    if (const FileType* detected = theFileTypes.TypeOf(kind))
        DetectFileSize(*detected, memory.Reader());
}

// Logs into a scratch file while the test runs; a fault caught by the guard around sizing leaves a
// "DetectFileSize:" line there.
class DetectionRobustness : public testing::Test
{
protected:
    void SetUp() override
    {
        m_log = BuildScratchDir() / ("detection-" + std::to_string(::getpid()) + ".log");
        ASSERT_EQ(theLog.Open(m_log.wstring(), Overwrite, L"P", L"1", L"0", L"A", L"S", L"D", L"T"), 0);
    }
    void TearDown() override
    {
        theLog.Close();
        std::ifstream file(m_log, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_EQ(text.str().find("DetectFileSize:"), std::string::npos) << text.str();
        fs::remove(m_log);
    }

private:
    fs::path m_log;
};

TEST_F(DetectionRobustness, CutSamplesAtEveryStage)
{
    for (const auto& entry : fs::directory_iterator(FormatFixtureDir() / "samples")) {
        const std::vector<uint8_t> file = ReadFileBytes(entry.path());
        const std::string name = entry.path().filename().string();
        for (size_t cut = 0; cut < file.size(); cut += 1 + cut / 4)
            DetectAndSizeEveryWay(std::vector<uint8_t>(file.begin(), file.begin() + cut),
                                  name + " cut at " + std::to_string(cut));
    }
}

TEST_F(DetectionRobustness, DamagedSamples)
{
    std::mt19937 random(20261214);
    for (const auto& entry : fs::directory_iterator(FormatFixtureDir() / "samples")) {
        const std::vector<uint8_t> file = ReadFileBytes(entry.path());
        if (file.size() < 16)
            continue;
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> damaged = file;
            // Keep the signature so that the walks behind it run; damage the rest.
            for (int hits = 0; hits < 8; ++hits) {
                const size_t at = 4 + random() % (damaged.size() - 4);
                damaged[at] = static_cast<uint8_t>(round % 2 ? 0xFF : random());
            }
            DetectAndSizeEveryWay(damaged,
                                  entry.path().filename().string() + " round " + std::to_string(round));
        }
    }
}

TEST_F(DetectionRobustness, RandomClustersAfterEverySignature)
{
    std::mt19937 random(7);
    const std::string_view signatures[] = {
        "\x89PNG"sv,          "GIF8"sv,       "8BPS"sv,           "II*"sv,        "MM\0*"sv,
        "FUJIFILM"sv,         "\0MRM"sv,      "II\x1A\0"sv,       "FOVb"sv,       "RIFF"sv,
        "\xD0\xCF\x11\xE0"sv, "PK\x03\x04"sv, "Rar!\x1A\x07\0"sv, "MSCF"sv,       "!BDN"sv,
        "\xFF\xD8\xFF"sv,     "MZ"sv,         "P6\n"sv,           "\0\0\x01\0"sv, "\0\x01\0\0"sv,
        "\xD7\xCD\xC6\x9A"sv};
    for (const std::string_view start : signatures) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint8_t> cluster(4096);
            for (uint8_t& byte : cluster)
                byte = static_cast<uint8_t>(random());
            std::copy(start.begin(), start.end(), cluster.begin());
            DetectAndSizeEveryWay(cluster, std::string("random after ") + std::to_string(round));
        }
    }
}

} // namespace
