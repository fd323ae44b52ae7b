#pragma once

#include <cstdint>
#include <vector>

// Hands a one-pass reader the bytes of a volume block after block, in ascending order. An image
// file's blocks are mapped read-only straight from the page cache, with the kernel told to read
// ahead, so that no block is copied into a buffer of ours; a device, and whatever lies past the
// end of an image file, is read into a buffer. Bytes that cannot be read are the filler byte.
class CVolumeBlockReader
{
public:
    // handle: the volume's own descriptor (or -1: everything reads as filler); volumeBytes: the
    // volume's size; largestBlock: the most bytes one Block call asks for.
    CVolumeBlockReader(int handle, uint64_t volumeBytes, uint64_t largestBlock, uint8_t filler);
    ~CVolumeBlockReader();
    CVolumeBlockReader(const CVolumeBlockReader&) = delete;
    CVolumeBlockReader& operator=(const CVolumeBlockReader&) = delete;

    // False when the buffer cannot be had.
    bool Allocate();
    // The count bytes from start (count at most largestBlock); valid until the next call. Bytes
    // past the volume's end are filler.
    const uint8_t* Block(uint64_t start, uint64_t count);

private:
    void FollowFileSize();
    const uint8_t* ReadIntoBuffer(uint64_t start, uint64_t count);
    const uint8_t* Map(uint64_t start, uint64_t count);
    void Unmap();

    int m_handle;
    uint64_t m_volumeBytes;
    uint64_t m_largestBlock;
    uint8_t m_filler;
    // The bytes of the image file that can be mapped: 0 for a device or when mapping fails.
    uint64_t m_mappableBytes = 0;
    uint64_t m_pageBytes = 4096;
    void* m_mapping = nullptr;
    uint64_t m_mappingBytes = 0;
    std::vector<uint8_t> m_buffer;
};
