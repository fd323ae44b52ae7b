/*
 * Assembles an NTFS FILE record in a zero-filled buffer for tests. The constructor writes the
 * header, and AddResident and AddNonResident append attributes one after another at m_next.
 * FileName and StandardInformation build value bytes to pass to AddResident. Build copies the
 * buffer, ends the attribute list and applies the fixups, so the builder is left unchanged and can
 * be built again.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ByteOrder.h"

namespace ondrevo::test {

// Builds FILE records field by field for crafted cases: a header with a three-entry update
// sequence at 0x30, attributes appended from 0x38, an end marker, and the fixups applied as NTFS
// writes them (the check value in the last two bytes of every 512).
class CNtfsRecordBuilder
{
public:
    explicit CNtfsRecordBuilder(size_t size = 1024, uint16_t flags = 1) : m_record(size, 0)
    {
        std::memcpy(m_record.data(), "FILE", 4);
        StoreU16LE(&m_record[0x04], 0x30);
        // The update-sequence count is one check value plus one saved pair per 512-byte block:
        // 1024 / 512 + 1 = 3.
        StoreU16LE(&m_record[0x06], static_cast<uint16_t>(size / 512 + 1));
        StoreU16LE(&m_record[0x14], 0x38);
        StoreU16LE(&m_record[0x16], flags);
        m_next = 0x38;
    }

    // A resident attribute; returns its offset.
    size_t AddResident(uint32_t type, const std::vector<uint8_t>& value, const std::u16string& name = u"")
    {
        // The name goes right after the header at 0x18 and the value follows it, 8-aligned. With a
        // four-character name the value starts at Align8(0x18 + 8) = 0x20, and a 0x48-byte value
        // gives a length of 0x68.
        size_t nameOffset = 0x18;
        size_t valueOffset = Align8(nameOffset + 2 * name.size());
        size_t length = Align8(valueOffset + value.size());
        size_t at = Reserve(length);
        StoreU32LE(&m_record[at], type);
        StoreU32LE(&m_record[at + 4], static_cast<uint32_t>(length));
        WriteName(at, nameOffset, name);
        StoreU32LE(&m_record[at + 0x10], static_cast<uint32_t>(value.size()));
        StoreU16LE(&m_record[at + 0x14], static_cast<uint16_t>(valueOffset));
        std::memcpy(&m_record[at + valueOffset], value.data(), value.size());
        return at;
    }

    // A non-resident attribute with the given run-list bytes (a 0 terminator is not added).
    size_t AddNonResident(uint32_t type, const std::vector<uint8_t>& runList, uint64_t dataSize,
                          uint64_t allocatedSize, const std::u16string& name = u"",
                          uint64_t initializedSize = ~0ull)
    {
        // Flag byte 8 is set to 1, and the name sits at 0x40 after the size fields at 0x28, 0x30
        // and 0x38. The VCN fields at 0x10 and 0x18 stay zero.
        size_t nameOffset = 0x40;
        size_t runOffset = Align8(nameOffset + 2 * name.size());
        size_t length = Align8(runOffset + runList.size());
        size_t at = Reserve(length);
        StoreU32LE(&m_record[at], type);
        StoreU32LE(&m_record[at + 4], static_cast<uint32_t>(length));
        m_record[at + 8] = 1;
        WriteName(at, nameOffset, name);
        StoreU16LE(&m_record[at + 0x20], static_cast<uint16_t>(runOffset));
        StoreU64LE(&m_record[at + 0x28], allocatedSize);
        StoreU64LE(&m_record[at + 0x30], dataSize);
        // ~0 means no initialized size was given, so it is taken to equal the data size.
        StoreU64LE(&m_record[at + 0x38], initializedSize == ~0ull ? dataSize : initializedSize);
        std::memcpy(&m_record[at + runOffset], runList.data(), runList.size());
        return at;
    }

    // The parent defaults to 5, the NTFS root directory. The name length at 0x40 counts UTF-16
    // characters, and the times, sizes and flags stay zero.
    static std::vector<uint8_t> FileName(const std::u16string& name, uint8_t nameSpace, uint64_t parent = 5)
    {
        std::vector<uint8_t> value(0x42 + 2 * name.size(), 0);
        StoreU64LE(&value[0], parent);
        value[0x40] = static_cast<uint8_t>(name.size());
        value[0x41] = nameSpace;
        for (size_t i = 0; i < name.size(); ++i)
            StoreU16LE(&value[0x42 + 2 * i], name[i]);
        return value;
    }

    static std::vector<uint8_t> StandardInformation(uint64_t created, uint64_t modified, uint64_t accessed,
                                                    uint32_t attributes = 0x20)
    {
        std::vector<uint8_t> value(0x48, 0);
        StoreU64LE(&value[0x00], created);
        StoreU64LE(&value[0x08], modified);
        StoreU64LE(&value[0x10], modified);
        StoreU64LE(&value[0x18], accessed);
        StoreU32LE(&value[0x20], attributes);
        return value;
    }

    // Writes through this pointer change the working record and show in every later Build. The
    // pointer stays valid because the vector is never resized.
    uint8_t* Bytes() { return m_record.data(); }

    // The finished record, fixups applied.
    std::vector<uint8_t> Build(uint16_t check = 0x0001) const
    {
        std::vector<uint8_t> record = m_record;
        // Attributes must leave four bytes free before the record's end for this end marker.
        StoreU32LE(&record[m_next], 0xFFFFFFFF);
        uint16_t usa = LoadU16LE(&record[0x04]);
        StoreU16LE(&record[usa], check);
        // Each whole 512-byte block moves its last two bytes into the array and takes the check
        // value instead. For 1024 bytes, bytes 510-511 go to usa+2 and 1022-1023 to usa+4.
        for (size_t block = 1; block * 512 <= record.size(); ++block) {
            std::memcpy(&record[usa + 2 * block], &record[block * 512 - 2], 2);
            StoreU16LE(&record[block * 512 - 2], check);
        }
        return record;
    }

private:
    static size_t Align8(size_t value) { return (value + 7) & ~size_t(7); }

    size_t Reserve(size_t length)
    {
        size_t at = m_next;
        m_next += length;
        return at;
    }

    void WriteName(size_t at, size_t nameOffset, const std::u16string& name)
    {
        if (name.empty())
            return;
        m_record[at + 9] = static_cast<uint8_t>(name.size());
        StoreU16LE(&m_record[at + 0x0A], static_cast<uint16_t>(nameOffset));
        for (size_t i = 0; i < name.size(); ++i)
            StoreU16LE(&m_record[at + nameOffset + 2 * i], name[i]);
    }

    std::vector<uint8_t> m_record;
    size_t m_next;
};

} // namespace ondrevo::test
