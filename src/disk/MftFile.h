#pragma once

#include <cstdint>

// $MFT as a volume reads its records through it: the parsed record 0 and the runs of its data.
// The file-system layer parses the record and implements this, so the disk layer keeps it and
// reads through it without knowing the parser.
class IMftFile
{
public:
    virtual ~IMftFile() = default;

    // count bytes of $MFT's data from offset into destination: 0 or an error code.
    virtual int ReadCached(uint8_t* destination, uint64_t offset, uint32_t count, bool useCache) = 0;
};
