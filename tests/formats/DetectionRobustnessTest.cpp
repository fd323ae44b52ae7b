// Cut, damaged and random data must end detection and sizing quickly, inside the data, and with a
// result: never a crash or an endless walk.
#include "FormatSamples.h"
#include "formats/FileTypes.h"
#include "formats/detect/DetectFileSize.h"
#include "formats/detect/DetectFileType.h"

#include <gtest/gtest.h>

#include <random>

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
    for (const FileType* type : types) {
        ASSERT_NE(type, nullptr);
        DetectFileSize(*type, memory.Reader());
    }
    if (const FileType* detected = theFileTypes.TypeOf(kind))
        DetectFileSize(*detected, memory.Reader());
}

TEST(DetectionRobustness, CutSamplesAtEveryStage)
{
    for (const auto& entry : fs::directory_iterator(FormatFixtureDir() / "samples")) {
        const std::vector<uint8_t> file = ReadFileBytes(entry.path());
        const std::string name = entry.path().filename().string();
        for (size_t cut = 0; cut < file.size(); cut += 1 + cut / 4)
            DetectAndSizeEveryWay(std::vector<uint8_t>(file.begin(), file.begin() + cut),
                                  name + " cut at " + std::to_string(cut));
    }
}

TEST(DetectionRobustness, DamagedSamples)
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

TEST(DetectionRobustness, RandomClustersAfterEverySignature)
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
