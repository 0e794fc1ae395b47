// ANSI/wide conversions for the A entry points, and DEVMODE copies checked against their own sizes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win/devmode.h"

namespace qv::spooler {

std::u16string from_ansi(const char *s);  // CP_ACP; empty for NULL
std::string to_ansi(std::u16string_view s);
std::u16string wide(const WCHAR *s);      // empty for NULL

// A DEVMODEW with its private part, whole; nullopt when its sizes make no sense (the caller refuses it
// with ERROR_INVALID_PARAMETER). An empty vector for NULL.
std::optional<std::vector<uint8_t>> copy_devmode(const DEVMODEW *dm);
std::optional<std::vector<uint8_t>> devmode_from_ansi(const DEVMODEA *dm);
std::vector<uint8_t> devmode_to_ansi(const std::vector<uint8_t> &dm);

}  // namespace qv::spooler
