#pragma once

#include "FormatFixtures.h"
#include "filesystems/DataReader.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ondrevo::test {

// The project's own small sample files (tests/fixtures/formats/samples).
std::filesystem::path FormatSample(const std::string& name);

inline std::vector<uint8_t> Bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A memory reader that owns its data.
class CMemoryReader
{
public:
    explicit CMemoryReader(std::vector<uint8_t> data) : m_data(std::move(data))
    {
        m_reader.OpenMemory(m_data.data(), m_data.size());
    }
    CDataReader& Reader() { return m_reader; }
    const std::vector<uint8_t>& Data() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
    CDataReader m_reader;
};

} // namespace ondrevo::test

#include "formats/DetectedType.h"

#include <ostream>

// Readable kinds in test failures.
inline void PrintTo(DetectedType type, std::ostream* os)
{
    *os << "DetectedType " << static_cast<int>(type);
}
