// The texts of My Tab's control menu, its editor and its waiting window: built-in rows carrying the keys, with
// the model's texts over them once loaded.
#pragma once

#include <windows.h>

#include "display_strings.h"

struct MyTabTexts {
  DisplayStringRow menu[8];     // section "MyTab_Right_Menu"
  DisplayStringRow editor[16];  // section "Dlg_MyTab_Setting"
  DisplayStringRow waiting[3];  // section "PgBar_MyTab_Waiting"
};

// Loaded from the model file beside the library at the first call.
const MyTabTexts &GetMyTabTexts();
// The menu's texts over menu 900's popup: Help at position 0, the sub-popup at position 2, the commands in it.
// Call before anything is removed from the popup.
void ApplyMyTabMenuTexts(HMENU popup);
