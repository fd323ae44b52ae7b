#pragma once

#include <string>

// Creates every folder of the path from the root down ('/' separates the parts; empty parts, from
// a leading or doubled '/', create nothing). Existing folders are kept and links on the way are
// followed. A "." or ".." part refuses the whole path. True when the whole path exists as a folder
// afterwards.
bool CreateDirectoryPath(const std::wstring& path);

// The same below a base folder that must exist: nothing below it is entered through a symbolic
// link, so the folders never land outside it (the undelete writer's result folder).
bool CreateDirectoryPath(const std::wstring& baseFolder, const std::wstring& relativePath,
                         unsigned mode = 0755);
