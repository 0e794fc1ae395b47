// What the private escapes keep for a job beyond the device record's own fields: the chapter table, the
// overlay form file handed over, and the tab-page flags. Owned by the job state; the form file is closed
// with it whatever happened to the job.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "record/tab_pages.h"

namespace qv::render {

struct EscapeJobState {
  EscapeJobState() = default;
  EscapeJobState(const EscapeJobState &) = delete;
  EscapeJobState &operator=(const EscapeJobState &) = delete;
  ~EscapeJobState() { CloseFormFile(); }

  void CloseFormFile() {
    if (form_file != INVALID_HANDLE_VALUE && form_file != nullptr) CloseHandle(form_file);
    form_file = INVALID_HANDLE_VALUE;
  }

  std::vector<BYTE> chapter_table;  // header and entries as received; empty when none is kept
  DWORD chapter_count = 0;
  HANDLE form_file = INVALID_HANDLE_VALUE;  // our duplicate of the overlay form file, past its header
  bool form_given = false;                  // once per job
  DWORD kept_value = 0;
  TabPageState tabs;  // the tab flags, an open capture or tab page, the captured tab page
};

}  // namespace qv::render
