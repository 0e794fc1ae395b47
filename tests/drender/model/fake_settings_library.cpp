// Stands in for the settings library QVPDRJ1U: its default input-paper key is $QV_TEST_PAPER_KEY (none when
// unset), answered the way the real export answers (length plus one, the key cut to the buffer).
#include <windows.h>

#include <cstdlib>
#include <cstring>

QV_EXPORT DWORD WINAPI Prc_GetDefaultInPaperKey(LPSTR buffer, DWORD capacity, void *file) {
  (void)file;
  const char *key = std::getenv("QV_TEST_PAPER_KEY");
  if (key == nullptr) key = "";
  size_t length = std::strlen(key);
  if (buffer != nullptr && capacity > 0) {
    size_t copied = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(buffer, key, copied);
    buffer[copied] = '\0';
  }
  return static_cast<DWORD>(length + 1);
}
