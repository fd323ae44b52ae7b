#pragma once

#include "FormatFixtures.h"
#include "filesystems/DataReader.h"
#include "filesystems/WindowSource.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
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

// A disk-like source over bytes in memory that counts what the reader fetches through its window.
class CCountingSource : public CWindowSource
{
public:
    CCountingSource(const std::vector<uint8_t>& data, uint64_t& fetched) : m_data(data), m_fetched(fetched) {}
    uint32_t ReadAt(uint64_t position, uint8_t* destination, uint32_t count) override
    {
        if (position >= m_data.size())
            return 0;
        const uint32_t placed = static_cast<uint32_t>(std::min<uint64_t>(count, m_data.size() - position));
        std::copy_n(m_data.data() + position, placed, destination);
        m_fetched += placed;
        return placed;
    }

private:
    const std::vector<uint8_t>& m_data;
    uint64_t& m_fetched;
};

// A reader over the whole data through a 512 KiB window, as the raw pass reads a volume (or a
// smaller one, so that what it reads counts the bytes walks step over).
struct CountingReader
{
    explicit CountingReader(const std::vector<uint8_t>& data, size_t windowBytes = 512 << 10)
        : Window(windowBytes)
    {
        Reader.AttachWindowSource(std::make_unique<CCountingSource>(data, BytesRead), Window.data(),
                                  static_cast<uint32_t>(Window.size()));
    }
    uint64_t BytesRead = 0;
    std::vector<uint8_t> Window;
    CDataReader Reader;
};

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
