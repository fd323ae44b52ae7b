#pragma once

#include <QString>

#include <functional>

// Opens a web address for the user; without one the desktop interface opens it.
using AddressOpener = std::function<void(const QString& address)>;

// The address a link cell opens: its text when that is an address, else the "http://" address
// inside it; empty unless the scheme is http or https, so no other target is ever opened.
QString WebAddressOfLink(const QString& text);
