#pragma once

#include <cstdint>

#include "formats/FileType.h"

// Why the "Preview" page shows no preview of the focused file, told on the page itself: the page may
// be the one in front, and an empty page says nothing.
enum class NoPreviewReason {
    Unreadable,    // the file's data could not be read from its disk
    TooLarge,      // more than the preview reads
    UnknownType,   // no type was found for the file
    NoPreviewKind, // its type is one the program shows only as bytes
    Empty,         // the file holds no byte
    NotOfItsType,  // its data does not read as its type: damaged, or other data took its place
    NothingToShow, // it reads as its type, but holds no text, no sheet or no member to show
};

// The reason for a preview window's negative Create result (of the window for kind, given size
// bytes): -1 an empty file or a name the window does not show; -3 and -4 a text or an archive that
// holds nothing to show; any other result data that does not read as the type (-10 to -12: it
// raised an exception).
NoPreviewReason WindowFailureReason(PreviewKind kind, int result, uint32_t size);

// The language id of the reason's text; NotOfItsType takes the type's description for its "%s".
const char* NoPreviewTextId(NoPreviewReason reason);
