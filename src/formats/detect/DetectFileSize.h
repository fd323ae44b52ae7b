#pragma once

#include <cstdint>

class CByteSearchMemo;
class CCompoundFileClaims;
class CDataReader;
class CTiffArrayMemo;
struct FileType;

// Estimates the length of a file found by its content, from the rule of its type (keyed on the
// type's first extension) or of its first bytes. The reader's view starts at the file's first byte
// and runs to the end of the scanned area. 0 when the size cannot be determined; a fault while
// reading gives 0 and one log line. The reader may be left big-endian. A pass that sizes many files
// of one source passes the source's memo, so that searches for end markers read each byte about once;
// with a stream attached to the memo, CByteSearchPending leaves it when the size needs blocks of the
// stream still to come. Such a pass also passes its CTiffArrayMemo and CCompoundFileClaims: the
// arrays of one TIFF, and the structures of one compound file, are then not read again from the
// headers that name them.
uint32_t DetectFileSize(const FileType& type, CDataReader& reader, CByteSearchMemo* memo = nullptr,
                        CTiffArrayMemo* tiffArrays = nullptr, CCompoundFileClaims* compoundFiles = nullptr);
