#pragma once

#include <cstdint>

#include "formats/DetectedType.h"

class CCompoundFileClaims;
class CDataReader;
class CZipNamesMemo;

// Tells a file's kind from its first bytes and, for ZIP packages, compound files and TIFF-based raw
// files, from a look inside. Reads only; faults outside the compound-file look reach the caller.
// The reader is left in the byte order the last look inside set. A pass that types many clusters
// of one source passes the source's memo of ZIP member names and its claims of compound-file sectors.
DetectedType DetectFileType(CDataReader& reader, CZipNamesMemo* zipNames = nullptr,
                            CCompoundFileClaims* compoundFiles = nullptr);

// Whether DetectFileType could name a kind for data that starts with these bytes: false only when it
// surely gives Unknown. Looks at the first MayDetectFileTypeBytes bytes in place (past the data,
// give the reader's filler 0xCC), so a scan over every cluster or sector rules out the plain ones
// without a reader.
inline constexpr uint32_t MayDetectFileTypeBytes = 526;
bool MayDetectFileType(const uint8_t* bytes);
