#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondrevo::test {

// Bytes of a small file laid out field by field, in either byte order.
class ByteWriter
{
public:
    explicit ByteWriter(bool littleEndian = true) : m_little(littleEndian) {}

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    ByteWriter& Text(const std::string& text)
    {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    ByteWriter& Raw(const std::vector<uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ByteWriter& U8(uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    ByteWriter& U16(uint16_t v)
    {
        m_bytes.resize(m_bytes.size() + 2);
        Put16(m_bytes.size() - 2, v);
        return *this;
    }
    ByteWriter& U32(uint32_t v)
    {
        m_bytes.resize(m_bytes.size() + 4);
        Put32(m_bytes.size() - 4, v);
        return *this;
    }
    ByteWriter& Zeros(size_t count)
    {
        m_bytes.resize(m_bytes.size() + count, 0);
        return *this;
    }
    ByteWriter& PadTo(size_t size)
    {
        if (m_bytes.size() < size)
            m_bytes.resize(size, 0);
        return *this;
    }
    void Put16(size_t at, uint16_t v)
    {
        m_bytes[at + (m_little ? 0 : 1)] = static_cast<uint8_t>(v);
        m_bytes[at + (m_little ? 1 : 0)] = static_cast<uint8_t>(v >> 8);
    }
    void Put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + (m_little ? i : 3 - i)] = static_cast<uint8_t>(v >> (8 * i));
    }

    struct Entry
    {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        uint32_t value;
    };

    // A TIFF directory at the current end; returns its offset from origin. A SHORT with one value
    // sits in the value field's first two bytes, as TIFF writers store it.
    size_t Directory(const std::vector<Entry>& entries, uint32_t next = 0, size_t origin = 0)
    {
        const size_t at = m_bytes.size();
        U16(static_cast<uint16_t>(entries.size()));
        for (const Entry& e : entries) {
            U16(e.tag).U16(e.type).U32(e.count);
            if (e.type == 3 && e.count == 1)
                U16(static_cast<uint16_t>(e.value)).U16(0);
            else
                U32(e.value);
        }
        U32(next);
        return at - origin;
    }

private:
    bool m_little;
    std::vector<uint8_t> m_bytes;
};

// A JPEG-looking block: SOI, an APP0 marker and filler, then EOI.
inline std::vector<uint8_t> FakeJpeg(size_t size)
{
    std::vector<uint8_t> jpeg(size, 0x42);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    jpeg[2] = 0xFF;
    jpeg[3] = 0xE0;
    jpeg[size - 2] = 0xFF;
    jpeg[size - 1] = 0xD9;
    return jpeg;
}

} // namespace ondrevo::test
