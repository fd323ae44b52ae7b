/*
 * Gives disk tests a scratch folder per test, a log sent into it, a scoped drive-map variable,
 * whole-file byte helpers, a shell runner, and builders of FAT, NTFS and partition sectors placed
 * into zeroed images. The log file lives inside the scratch folder, so a fixture declares
 * ScratchFolder before LogCapture: members are built in order and destroyed in reverse, so the log
 * closes before the folder is removed. Each sector builder returns 512 bytes ending in 0x55 0xAA.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/ByteOrder.h"
#include "foundation/LogFile.h"
#include "support/TestPaths.h"

namespace disktest {

namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name joins suite, test and process id, such as
        // "DiskImageTest-WholeDiskCopyIsByteIdentical-4242", so the same test run by two processes
        // gets two folders.
        m_path = ondrevo::test::BuildScratchDir() /
                 (std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(getpid()));
        // Removing first drops anything left from an earlier run with the same name.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~ScratchFolder() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

// Sends the program's log to a file of the scratch folder (debug mode) for as long as it lives.
class LogCapture
{
public:
    explicit LogCapture(const ScratchFolder& folder, LogMode mode = OverwriteDebug)
        : m_path(folder / "test.log")
    {
        // Closing first ends whatever log is already open before the log is pointed at this
        // folder's file.
        theLog.Close();
        theLog.Open(m_path.wstring(), mode, L"Ondrevo", L"1", L"0", L"Kelvarn", L"", L"", L"");
    }
    ~LogCapture() { theLog.Close(); }
    // Reads the whole file on each call, so Contains and Count see everything logged so far.
    std::string Text() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Contains(const std::string& line) const { return Text().find(line) != std::string::npos; }
    size_t Count(const std::string& line) const
    {
        const std::string text = Text();
        size_t count = 0;
        // The next search starts one past the last match, so overlapping matches count: "aa" in
        // "aaa" gives 2.
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++count;
        return count;
    }

private:
    fs::path m_path;
};

// Sets ONDREVO_DRIVE_MAP for the life of the object.
class DriveMapScope
{
public:
    // Overwrites any value already set; the destructor unsets the variable rather than restoring
    // an earlier value.
    explicit DriveMapScope(const std::string& map) { ::setenv("ONDREVO_DRIVE_MAP", map.c_str(), 1); }
    ~DriveMapScope() { ::unsetenv("ONDREVO_DRIVE_MAP"); }
};

inline void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFileBytes(const fs::path& path)
{
    std::error_code error;
    std::vector<uint8_t> bytes(fs::file_size(path, error));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Trimming to what was read means a file shorter than its reported size gives only the bytes
    // actually read.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Runs a shell command; its standard output, or empty on failure.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = ::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    // pclose gives the command's wait status, so 0 means it ran and exited with 0.
    const int result = ::pclose(pipe);
    if (status != nullptr)
        *status = result;
    return output;
}

inline bool HaveTool(const std::string& tool)
{
    // Succeeds if the tool is on PATH or is executable in /usr/sbin, which may lie outside PATH.
    return std::system(("command -v " + tool + " >/dev/null 2>&1 || test -x /usr/sbin/" + tool).c_str()) == 0;
}

// Boot sectors with the fields the recognition and the geometry read.
struct FatBootFields
{
    bool Fat32 = false;
    uint16_t BytesPerSector = 512;
    uint8_t SectorsPerCluster = 4;
    uint16_t ReservedSectors = 4;
    uint8_t FatCount = 2;
    uint16_t RootEntries = 512;
    uint16_t TotalSectors16 = 0;
    uint32_t TotalSectors32 = 32768;
    uint32_t FatSize = 32;
    uint32_t RootCluster = 2;
    // Null picks the label to match Fat32.
    const char* Mark = nullptr; // default: "FAT16   " or "FAT32   "
};

inline std::vector<uint8_t> FatBootSector(const FatBootFields& f)
{
    std::vector<uint8_t> s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x3C;
    s[2] = 0x90;
    std::memcpy(&s[3], "MSWIN4.1", 8);
    // Fields are stored little-endian at their boot-sector offsets; TotalSectors32 goes at 0x20 in
    // both layouts.
    ondrevo::StoreU16LE(&s[0x0B], f.BytesPerSector);
    s[0x0D] = f.SectorsPerCluster;
    ondrevo::StoreU16LE(&s[0x0E], f.ReservedSectors);
    s[0x10] = f.FatCount;
    ondrevo::StoreU16LE(&s[0x11], f.RootEntries);
    ondrevo::StoreU16LE(&s[0x13], f.TotalSectors16);
    ondrevo::StoreU32LE(&s[0x20], f.TotalSectors32);
    if (f.Fat32) {
        ondrevo::StoreU32LE(&s[0x24], f.FatSize);
        ondrevo::StoreU32LE(&s[0x2C], f.RootCluster);
        std::memcpy(&s[0x52], f.Mark ? f.Mark : "FAT32   ", 8);
    } else {
        // FAT16 keeps the FAT size in 16 bits, so a FatSize above 65535 is cut to its low bits.
        ondrevo::StoreU16LE(&s[0x16], static_cast<uint16_t>(f.FatSize));
        std::memcpy(&s[0x36], f.Mark ? f.Mark : "FAT16   ", 8);
    }
    s[0x1FE] = 0x55;
    s[0x1FF] = 0xAA;
    return s;
}

inline std::vector<uint8_t> NtfsBootSector(uint8_t sectorsPerCluster, uint64_t totalSectors,
                                           uint64_t mftCluster, uint8_t recordByte, uint8_t indexByte)
{
    std::vector<uint8_t> s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x52;
    s[2] = 0x90;
    std::memcpy(&s[3], "NTFS    ", 8);
    // Bytes per sector is always 512 here; total sectors and the MFT cluster are 64-bit at 0x28
    // and 0x30, and the two record bytes are written raw.
    ondrevo::StoreU16LE(&s[0x0B], 512);
    s[0x0D] = sectorsPerCluster;
    ondrevo::StoreU64LE(&s[0x28], totalSectors);
    ondrevo::StoreU64LE(&s[0x30], mftCluster);
    s[0x40] = recordByte;
    s[0x44] = indexByte;
    s[0x1FE] = 0x55;
    s[0x1FF] = 0xAA;
    return s;
}

struct PartitionEntryFields
{
    uint8_t Type = 0;
    uint32_t FirstSector = 0;
    uint32_t SectorCount = 0;
};

// A partition sector (MBR or EBR) with up to four entries.
inline std::vector<uint8_t> PartitionSector(const std::vector<PartitionEntryFields>& entries)
{
    std::vector<uint8_t> s(512, 0);
    // Entries past the fourth are dropped; each 16-byte entry starts at 0x1BE with the type at +4,
    // first sector at +8 and count at +12, other bytes zero.
    for (size_t i = 0; i < entries.size() && i < 4; ++i) {
        uint8_t* e = &s[0x1BE + 16 * i];
        e[4] = entries[i].Type;
        ondrevo::StoreU32LE(e + 8, entries[i].FirstSector);
        ondrevo::StoreU32LE(e + 12, entries[i].SectorCount);
    }
    s[0x1FE] = 0x55;
    s[0x1FF] = 0xAA;
    return s;
}

// An image of sectorCount zero sectors with the given sectors placed in it.
inline std::vector<uint8_t> ImageWith(uint64_t sectorCount,
                                      const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& sectors)
{
    std::vector<uint8_t> image(sectorCount * 512, 0);
    for (const auto& [at, bytes] : sectors)
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at * 512));
    return image;
}

} // namespace disktest
