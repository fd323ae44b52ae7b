#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Where a Photoshop document is read from: a memory block or an open C stream. Reads copy at most
// the bytes left; a skip past the end fails. Numbers in the format are big-endian.
class CPsdSource
{
public:
    void SetMemory(const uint8_t* data, size_t size);
    // The stream is read from its current position to its end; it stays the caller's.
    bool SetFile(FILE* file);

    size_t Read(void* destination, size_t count);
    bool ReadExact(void* destination, size_t count) { return Read(destination, count) == count; }
    bool ReadU8(uint8_t& value) { return ReadExact(&value, 1); }
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool Skip(uint64_t count);

    bool AtEnd() const { return position_ >= size_; }
    uint64_t Remaining() const { return AtEnd() ? 0 : size_ - position_; }

private:
    const uint8_t* memory_ = nullptr;
    FILE* file_ = nullptr;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};
