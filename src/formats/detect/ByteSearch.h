#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

class CDataReader;

// Finds byte patterns in a reader's data by reading it in windows of 102400 bytes, so that a
// pattern that spans two windows is found as well. The window belongs to the object: one per call
// of a size rule, never shared between threads.
class CByteSearch
{
public:
    static constexpr uint64_t NotFound = ~0ull;
    static constexpr uint32_t WindowSize = 102400;

    explicit CByteSearch(CDataReader& reader) : m_reader(reader) {}

    // The first position in [from, end) where one of the patterns begins; NotFound when none does.
    uint64_t Find(uint64_t from, uint64_t end, std::initializer_list<std::string_view> patterns);

private:
    // Loads the window with the bytes from position on; bytes past the data read as 0xCC.
    void Load(uint64_t position, uint32_t count);

    CDataReader& m_reader;
    std::vector<uint8_t> m_window;
    uint64_t m_windowStart = 0;
};

// Places count bytes from position into destination, looping over a windowed source; what lies
// past the data becomes 0xCC. Returns the bytes that came from the data.
uint32_t ReadFully(CDataReader& reader, uint64_t position, uint8_t* destination, uint32_t count);

// Whether the data holds these bytes at this position (filler past the end never matches them
// unless they are 0xCC themselves).
bool BytesAt(CDataReader& reader, uint64_t position, std::string_view bytes);
