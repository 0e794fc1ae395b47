// The common control classes, registered on first use.
#pragma once

#include "win/user.h"

namespace qv::comctl {

// A system class whose windows keep a pointer to their state in their first extra bytes.
void register_control_class(LPCWSTR name, WNDPROC proc);

void register_tab_class();
void register_updown_class();
void register_trackbar_class();
void register_progress_class();
void register_header_class();
void register_listview_class();
void register_tooltip_class();
void register_animate_class();
void register_classes();  // every class this area provides, once

}  // namespace qv::comctl
