// ps5ui.dll as the layer plays it: the PostScript driver's UI module. Document events have nothing to add yet.
#include "qv/modules.h"
#include "winddiui.h"

namespace qv::pscript {
namespace {

int WINAPI document_event(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID) { return DOCUMENTEVENT_UNSUPPORTED; }

const SystemExport kUiExports[] = {
    {"DrvDocumentEvent", reinterpret_cast<void *>(&document_event)},
};

struct UiRegistration {
  UiRegistration() { register_driver_module(u"ps5ui.dll", kUiExports); }
} g_ui_registration;

}  // namespace
}  // namespace qv::pscript
