#pragma once

#include "formats/DetectedType.h"

class CDataReader;

// Tells a file's kind from its first bytes and, for ZIP packages, compound files and TIFF-based raw
// files, from a look inside. Reads only; faults outside the compound-file look reach the caller.
// The reader is left in the byte order the last look inside set.
DetectedType DetectFileType(CDataReader& reader);
