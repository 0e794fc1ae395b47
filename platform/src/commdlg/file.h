// The open and save dialogs' shared state and the steps kept in their own files.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win/commdlg.h"

namespace qv::commdlg {

struct Filter {
  std::u16string label, pattern;
};

struct FileDialog {
  LPOPENFILENAMEW ofn;
  bool save;
  std::u16string folder;
  std::vector<Filter> filters;
  std::u16string default_ext;
  HWND child = nullptr;
  bool multi() const { return (ofn->Flags & OFN_ALLOWMULTISELECT) != 0; }
};

// Places the hook's child dialog: the standard controls go where its stc32 control is and the child's other
// controls move out around them; without stc32 the child sits below the standard controls.
void place_child(HWND dlg, HWND child);

// The names in the file name field: one name, or several in double quotes.
std::vector<std::u16string> typed_names(const std::u16string &field);
// `name` made absolute against `folder`.
std::u16string in_folder(const std::u16string &folder, const std::u16string &name);
// Copies the result into the caller's buffers: one path, or the folder then each name (multi-select); false
// with FNERR_BUFFERTOOSMALL when it does not fit.
bool give_result(FileDialog &d, const std::vector<std::u16string> &paths, int filter_index);

}  // namespace qv::commdlg
