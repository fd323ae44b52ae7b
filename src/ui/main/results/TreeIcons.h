#pragma once

#include <QIcon>
#include <cstdint>

// Pictures of the result trees by image index: the Folders tree (runs, sources, folders, found
// folders, lost files, placeholders) and the File Types tree (runs, the five groups, placeholders).
QIcon FoldersTreeIcon(int16_t image);
QIcon FileTypesTreeIcon(int16_t image);
