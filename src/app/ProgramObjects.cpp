// The program-wide objects, defined here in the order the program needs them built:
// C++ fixes construction order only within one translation unit, and they are destroyed in
// the reverse order.

#include "formats/FileTypes.h"

CFileTypes theFileTypes;
