#pragma once

#include <cstdint>

class CByteSearchMemo;
class CDataReader;

// The length of the JPEG stream at the start of the reader's view, found by walking its markers
// and its entropy-coded data to the end-of-image marker; a JPEG that follows within 512 bytes
// (an embedded second image) is included. The view length when the end is not found. Leaves the
// reader big-endian. The memo, when given, keeps what the searches learnt of the source (CByteSearchMemo).
uint32_t GetJpegFileSize(CDataReader& reader, CByteSearchMemo* memo = nullptr);
