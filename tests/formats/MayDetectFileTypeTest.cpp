/*
 * Checks that the quick pre-test MayDetectFileType never refuses a buffer that full detection by
 * DetectFileType names as a known type. Inputs are the heads of every sample file, a list of
 * format openings, and two built buffers with markers deep inside. Head pads each of them with the
 * reader's filler byte. The second test checks that clusters of zeros, of filler and of plain text
 * are refused, and that random clusters keep the same never-rule-out rule.
 */
#include "formats/detect/DetectFileType.h"

#include "FormatSamples.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;
using namespace ondrevo::test;

// The first bytes, padded as a data reader pads the end of its data.
std::vector<uint8_t> Head(std::vector<uint8_t> bytes)
{
    // Shorter inputs grow to MayDetectFileTypeBytes, so the buffer handed to MayDetectFileType as
    // a bare pointer holds at least that many bytes. Longer inputs keep their full length, so
    // Detect still sees the whole file.
    bytes.resize(std::max<size_t>(bytes.size(), MayDetectFileTypeBytes), CDataReader::kFiller);
    return bytes;
}

DetectedType Detect(const std::vector<uint8_t>& bytes)
{
    CMemoryReader memory(bytes);
    return DetectFileType(memory.Reader());
}

// The quick test may let through what detection then refuses, but never rule out what it names.
TEST(MayDetectFileType, NeverRulesOutWhatDetectionNames)
{
    // Each head is collected first and judged later, so one loop checks sample files, listed
    // openings and built buffers alike.
    std::vector<std::vector<uint8_t>> heads;
    for (const auto& file : std::filesystem::directory_iterator(FormatFixtureDir() / "samples"))
        heads.push_back(Head(ReadFileBytes(file.path())));
    const std::string starts[] = {"\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s,
                                  "\x8BJNG"s,
                                  "\xFF\xD8\xFF\xE0"s,
                                  "GIF89a"s,
                                  "8BPS"s,
                                  "\0\0\0\x0CjP  "s,
                                  "\x01\0\0\0\x58\0\0\0"s,
                                  "FWS\x05"s,
                                  "CWS\x09"s,
                                  "ID3\x03"s,
                                  "BM\0\0\0\0\0\0"s,
                                  "P6\n1"s,
                                  "P4\n1"s,
                                  "\x1F\x8B\x08\x08\0\0\0\0\0\x03"s,
                                  "\x60\xEA\0\0\0\0\0\x10\0\0\x02"s,
                                  "RIFF\0\0\0\0WAVE"s,
                                  "OggS"s,
                                  "%PDF-1.4"s,
                                  "{\\rtf1"s,
                                  "<?xml"s,
                                  "<html"s,
                                  "PK\x03\x04"s,
                                  "Rar!\x1A\x07\x00"s,
                                  "MSCF"s,
                                  "\xD0\xCF\x11\xE0"s,
                                  "II\x2A\0"s,
                                  "MM\0\x2A"s,
                                  "\0\0\x1A\0\0\x10\x04\0"s,
                                  "\0\x01\0\0\0\x01\0\x10\0\0\0\0"s,
                                  "From: "s,
                                  "xx-lh5-"s,
                                  "\0\0\0\0Standard Jet"s,
                                  "\0\0\0\0mdat"s,
                                  "\0\0\0\0moov"s};
    for (const std::string& start : starts)
        heads.push_back(Head(std::vector<uint8_t>(start.begin(), start.end())));
    std::vector<uint8_t> tar(600, 0);
    // The tar and PICT buffers carry their markers at offsets 257 and 522, far past the other
    // openings, so the quick test is also checked on what lies deeper in a cluster.
    std::copy_n("ustar", 5, tar.begin() + 257);
    heads.push_back(Head(tar));
    std::vector<uint8_t> pict(600, 0);
    std::copy_n("\x00\x11\x02\xFF", 4, pict.begin() + 522);
    heads.push_back(Head(pict));

    size_t named = 0;
    for (const auto& head : heads) {
        if (Detect(head) == DetectedType::Unknown)
            continue;
        ++named;
        // The failure message prints the first eight bytes, so the head that was wrongly refused
        // can be told apart.
        EXPECT_TRUE(MayDetectFileType(head.data())) << std::string(head.begin(), head.begin() + 8);
    }
    // More than half of the heads must be named; otherwise a detector that names nothing would
    // pass the loop above without checking anything.
    EXPECT_GT(named, heads.size() / 2);
}

TEST(MayDetectFileType, RulesOutEmptyAndPlainClusters)
{
    EXPECT_FALSE(MayDetectFileType(std::vector<uint8_t>(MayDetectFileTypeBytes, 0).data()));
    EXPECT_FALSE(
        MayDetectFileType(std::vector<uint8_t>(MayDetectFileTypeBytes, CDataReader::kFiller).data()));
    std::string text;
    // The phrase is repeated until the text is at least MayDetectFileTypeBytes long, because the
    // check receives only a pointer and needs that many bytes behind it.
    while (text.size() < MayDetectFileTypeBytes)
        text += "plain words in a text file ";
    EXPECT_FALSE(MayDetectFileType(reinterpret_cast<const uint8_t*>(text.data())));

    // Random clusters: whatever detection names, the quick test lets through.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(MayDetectFileTypeBytes);
    // The fixed seed 7 makes the 2000 rounds the same on every run. A round that detection calls
    // Unknown checks nothing, and any round it names must pass the quick test.
    for (int round = 0; round < 2000; ++round) {
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        if (Detect(bytes) != DetectedType::Unknown) {
            EXPECT_TRUE(MayDetectFileType(bytes.data()));
        }
    }
}

} // namespace
