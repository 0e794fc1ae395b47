/*
 * Builds the display texts of My Tab's menu, editor and waiting window once per process and writes
 * the menu ones into a popup. The first GetMyTabTexts call creates rows that hold keys but empty
 * texts, hands the menu rows to SetMyTabMenuDisplayStrings, and then lets the model file's
 * sections fill the rows in; later calls return the same static table. ApplyMyTabMenuTexts skips a
 * row whose text is still empty, so that menu item keeps the caption it already has.
 */
#include "mytab_texts.h"
#include "model_generation.h"

#include <mutex>
#include <string>

#include "display_string_lookup.h"
#include "section_items.h"
#include "sibling_path.h"
#include "vmd_file.h"

namespace {

// Rows without a built-in text keep the template's or the menu resource's own.
MyTabTexts BuiltIn() {
  // The arrays are larger than what is copied in: 7 of 8 menu rows, 13 of 16 editor rows and 2 of
  // 3 waiting rows. Loops run until EndsDisplayStringTable accepts a row, so a new entry must
  // leave at least one untouched row at the end.
  MyTabTexts t{};
  const DisplayStringRow menu[] = {
      MakeDisplayRow(901, u"", "MRM_Help"),     MakeDisplayRow(-1, u"", "MRM_MyTab"),
      MakeDisplayRow(902, u"", "MRM_AddLeft"),  MakeDisplayRow(903, u"", "MRM_AddRight"),
      MakeDisplayRow(904, u"", "MRM_Up"),       MakeDisplayRow(905, u"", "MRM_Down"),
      MakeDisplayRow(906, u"", "MRM_Delete"),
  };
  std::copy(std::begin(menu), std::end(menu), t.menu);
  const DisplayStringRow editor[] = {
      MakeDisplayRow(820, u"", "Dlg_MyTab_Setting"), MakeDisplayRow(827, u"", "MyTabAddLeft"),
      MakeDisplayRow(828, u"", "MyTabAddRight"),     MakeDisplayRow(823, u"", "MyTabLeftColumn"),
      MakeDisplayRow(825, u"", "MyTabRightColumn"),  MakeDisplayRow(830, u"", "MyTabUp"),
      MakeDisplayRow(831, u"", "MyTabDown"),         MakeDisplayRow(838, u"", "MyTabMove"),
      MakeDisplayRow(829, u"", "MyTabDelete"),       MakeDisplayRow(IDOK, u"", "OK"),
      MakeDisplayRow(IDCANCEL, u"", "Cancel"),       MakeDisplayRow(1032, u"", "Default"),
      MakeDisplayRow(9, u"", "Help"),
  };
  std::copy(std::begin(editor), std::end(editor), t.editor);
  t.waiting[0] = MakeDisplayRow(840, u"", "PgBar_MyTab_Waiting");
  t.waiting[1] = MakeDisplayRow(841, u"", "MyTabWaiting");
  return t;
}

std::u16string RowText(const DisplayStringRow &row) {
  // The count stops at the field size, so a text that fills the field without a terminator is
  // taken whole.
  size_t n = 0;
  while (n < kDisplayStringChars && row.szText[n]) ++n;
  return std::u16string(row.szText, n);
}

}  // namespace

const MyTabTexts &GetMyTabTexts() {
  static MyTabTexts texts;
  static std::once_flag once;
  // A second thread that asks during the load waits here until it is finished, so no caller sees
  // half-filled rows.
  std::call_once(once, [] {
    texts = BuiltIn();
    qv::stores::SetMyTabMenuDisplayStrings(texts.menu);
    const std::u16string path = ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
    VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    // A normal return marks the flag as done: a model file that cannot be opened is not tried
    // again in this process.
    if (!file) return;
    LoadDisplayRows(file, "MyTab_Right_Menu", texts.menu);
    LoadDisplayRows(file, "Dlg_MyTab_Setting", texts.editor);
    LoadDisplayRows(file, "PgBar_MyTab_Waiting", texts.waiting);
    VmdCloseFile(file);
  });
  return texts;
}

void ApplyMyTabMenuTexts(HMENU popup) {
  if (!popup) return;
  const DisplayStringRow *rows = GetMyTabTexts().menu;
  // Null when position 2 holds no submenu; then only the row with id 901 is applied.
  HMENU commands = GetSubMenu(popup, 2);
  for (const DisplayStringRow *row = rows; !EndsDisplayStringTable(*row); ++row) {
    const std::u16string text = RowText(*row);
    if (text.empty()) continue;
    const LONG id = row->anControlId[0];
    if (id == 901)
      ModifyMenuW(popup, 0, MF_BYPOSITION | MF_STRING, 901, text.c_str());
    else if (id == -1 && commands)
      ModifyMenuW(popup, 2, MF_BYPOSITION | MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(commands), text.c_str());
    else if (commands)
      ModifyMenuW(commands, UINT(id), MF_BYCOMMAND | MF_STRING, UINT_PTR(id), text.c_str());
  }
}
