#pragma once

#include "platform/KeyStore.h"

#include <optional>
#include <string>
#include <vector>

namespace ondrevo::platform {

// The store's XML form. Texts that XML cannot carry exactly (control characters, the backslash
// itself, non-characters) are written as '\' and four hex digits; values whose bytes are not a
// well-formed text or number of their type are written as hex bytes, so every value reads back
// byte for byte.
std::string EncodeKeyStore(const std::vector<StoredKey>& keys);

// The keys of a store file; nothing when the file is damaged (not XML, unknown elements or
// types, values that do not parse).
std::optional<std::vector<StoredKey>> DecodeKeyStore(const std::string& content);

// True when a key path or value name can be stored as it is (no control characters).
bool IsStorableName(std::wstring_view name);

} // namespace ondrevo::platform
