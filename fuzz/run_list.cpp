// NTFS run lists: the decoder on its own, over the whole input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filesystems/MFTEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<NtfsRun> runs;
    const ondrevo::CBoundedBytes bytes(data, size);
    CMFTEntry::DecodeRunList(bytes, 0, size, runs);
    // An end past the bytes reads the filler, as a damaged attribute length would make it.
    runs.clear();
    CMFTEntry::DecodeRunList(bytes, 0, size + 64, runs);
    return 0;
}
