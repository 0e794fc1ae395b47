// Whole-block functions of the private settings block: the compiled-in template, the checksum, the checks a
// block from outside must pass, and the search for the block inside a DEVMODE's driver-extra area. The checks and
// the search take the bytes as a span and never read past its end.
#pragma once

#include "oemdev.h"

#include <win/devmode.h>

#include <cstddef>
#include <optional>
#include <span>

// The template block: every field at its template value, the checksum 0. A new block, and the process-wide
// default before the model's defaults are written over it, start as a copy of it.
const OEMDEV &GetOEMDevTemplate();

// The number kept with a substitution face name: the sum of the field's 32 bytes, each taken unsigned.
LONG SubTTFontNameNumberOf(const CHAR (&faceName)[32]);

// The 32-bit sum of the block's first 1849 little-endian dwords; 0 for a null block.
DWORD OEMDevChecksum(const OEMDEV *block);
// Stores OEMDevChecksum in dwChecksum; whoever hands a changed block on calls it last.
void UpdateOEMDevChecksum(OEMDEV *block);

enum class OEMDevFault {
  None,
  ShortBuffer,   // fewer than 7400 bytes
  BadSize,       // dwSize or dwSizeCopy is not 7400
  BadSignature,  // not "SPLX"
  BadVersion,
  BadModelId,    // differs from the reference block's
  BadPdlName,
  BadChecksum,
};

// The header alone: 7400 bytes at hand, both sizes 7400, "SPLX", version 1.
OEMDevFault CheckOEMDevHeader(std::span<const BYTE> bytes);
// A block from outside: the header, the model id and the PDL name of `reference` (compared as texts ending at
// their first NUL within the 16 bytes), and a checksum that matches the sum.
OEMDevFault CheckOEMDev(std::span<const BYTE> bytes, const OEMDEV &reference);

// The lowest offset in `driverExtra` where a block header {7400, "SPLX", 1} starts with room for the whole block
// after it; the scan goes byte by byte, so a block at an odd offset is found.
std::optional<std::size_t> FindOEMDevOffset(std::span<const BYTE> driverExtra);

// Exported by the settings library. The block inside the DEVMODE's driver-extra area (dmSize bytes after its start, dmDriverExtra long): the
// caller's memory, not a copy. Null with ERROR_INVALID_PARAMETER for a null DEVMODE, with ERROR_INVALID_DATA when
// no header is found, and with the last error left alone when the area is shorter than 12 bytes. The DEVMODE must
// really hold dmSize + dmDriverExtra bytes; a caller with a byte count of its own uses FindOEMDevOffset.
QV_EXPORT OEMDEV *WINAPI FindOEMDevPtr(DEVMODEW *devmode);
