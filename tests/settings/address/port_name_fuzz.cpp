// Port names and device URLs from outside: the URL, IPP and UNC parsers and InternetCrackUrlW must stay inside
// the text, and ExtractUrlHost must keep its output terminated within the length it is given.
#include <cstdint>
#include <cstring>
#include <string>

#include "port_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Each input byte is one character, so the seeds are plain text files.
  std::u16string text(data, data + size);
  ParseUrlHost(text);
  ParseIppPortHost(text);
  ParseUncServer(text);
  WCHAR host[16];
  for (bool crack : {true, false}) {
    SetAddressCalls({nullptr, crack ? &InternetCrackUrlW : nullptr});
    if (ExtractUrlHost(text.c_str(), host, 16) && std::char_traits<char16_t>::length(host) >= 16) __builtin_trap();
  }
  return 0;
}
