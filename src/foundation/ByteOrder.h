/*
 * Builds and splits unsigned integers one byte at a time, so results do not depend on the host's
 * byte order and need no alignment: bytes 01 02 03 04 load as 0x04030201 little-endian and
 * 0x01020304 big-endian.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// Little- and big-endian loads and stores for on-disk structures. Every field of a disk structure
// is read through these at its fixed offset; disk bytes are never cast onto structs.
namespace ondrevo {

// The 16-bit forms shift bytes promoted to int, which holds 16 bits without overflow, and then
// narrow.
inline uint16_t LoadU16LE(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened to uint32_t before shifting: a byte of 0x80 or more, shifted left by 24 as
// a promoted int, would overflow.
inline uint32_t LoadU32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// The 64-bit forms join two 32-bit halves; in little-endian the low half comes first.
inline uint64_t LoadU64LE(const uint8_t* p)
{
    return static_cast<uint64_t>(LoadU32LE(p)) | (static_cast<uint64_t>(LoadU32LE(p + 4)) << 32);
}
inline uint16_t LoadU16BE(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t LoadU32BE(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint64_t LoadU64BE(const uint8_t* p)
{
    return (static_cast<uint64_t>(LoadU32BE(p)) << 32) | static_cast<uint64_t>(LoadU32BE(p + 4));
}

inline void StoreU16LE(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32LE(uint8_t* p, uint32_t v)
{
    StoreU16LE(p, static_cast<uint16_t>(v));
    StoreU16LE(p + 2, static_cast<uint16_t>(v >> 16));
}
inline void StoreU64LE(uint8_t* p, uint64_t v)
{
    StoreU32LE(p, static_cast<uint32_t>(v));
    StoreU32LE(p + 4, static_cast<uint32_t>(v >> 32));
}

inline void StoreU16BE(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void StoreU32BE(uint8_t* p, uint32_t v)
{
    StoreU16BE(p, static_cast<uint16_t>(v >> 16));
    StoreU16BE(p + 2, static_cast<uint16_t>(v));
}

} // namespace ondrevo
