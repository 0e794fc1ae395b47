// The common control classes, registered on first use.
#pragma once

namespace qv::comctl {

void register_tab_class();
void register_updown_class();
void register_trackbar_class();
void register_classes();  // every class this area provides, once

}  // namespace qv::comctl
