// Random settings blocks (as a DEVMODE or a document could carry them) drawn by the paper view, the quality
// view, the icon panel and the watermark stamp on memory DCs: no value may index past a table or draw out of
// bounds.
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "devmode.h"
#include "oemdev_block.h"
#include "page_frame.h"
#include "page_hints.h"
#include "preview.h"
#include "qv/paths.h"
#include "sheet_context.h"

namespace {

// The model's tip texts as the input gives them: formats with any directive and escape.
std::u16string g_tip;
BOOL FuzzTip(int, WCHAR *text, int capacity) {
  lstrcpynW(text, g_tip.c_str(), capacity);
  return TRUE;
}

struct World {
  std::unique_ptr<ModelInfo> model = std::make_unique<ModelInfo>();
  std::unique_ptr<SheetState> state = std::make_unique<SheetState>();
  SheetContext ctx{};
  HWND dialog = nullptr;
  World() {
    const char *dir = std::getenv("QV_FUZZ_DRIVER_DIR");
    SetImgResInst(LoadLibraryW(qv::windows_path(std::string(dir ? dir : QV_DRIVER_DIR) + "/QVPDRJ1R.DLL").c_str()));
    std::memset(state.get(), 0, sizeof(SheetState));
    state->working = &state->workingRecord;
    ctx.lParam = reinterpret_cast<LPARAM>(state.get());
    DevModeModel dm{};
    dm.info = model.get();
    SetDevModeModel(dm);
    dialog = CreateWindowExW(0, u"#32770", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&ctx));
    CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 4, 150, 206, 56, dialog, reinterpret_cast<HMENU>(1123),
                    nullptr, nullptr);
    InitCommonControls();
    SetViewTipText(&FuzzTip);
  }

};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static World w;
  OEMDEV &b = *GetWorkOEMDev(&w.ctx);
  b = GetOEMDevTemplate();
  // The first bytes choose model switches and holds; the rest lands on the block's preview fields region by
  // region so that short inputs still reach every field.
  std::size_t at = 0;
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  const std::uint8_t flags = next();
  w.model->BookletPrint = flags & 1;
  w.model->BindingEdge = (flags >> 1) & 1;
  w.model->Overlay_DlgType = (flags >> 2) & 3;
  w.model->JobRetention = w.model->ImageShift = w.model->Chapter = (flags >> 4) & 1;
  w.model->SeparatePagePrint = w.model->OHP_Interleave = w.model->Overlay = (flags >> 5) & 1;
  PreviewUiState &ui = GetSheetUiState(&w.ctx)->preview;
  for (int i = 0; i < kPreviewHoldCount; ++i) {
    const std::uint8_t h = next();
    ui.holds[i] = {static_cast<BYTE>(h & 1), static_cast<LONG>(static_cast<std::int8_t>(h)) * 3};
  }
  auto *bytes = reinterpret_cast<std::uint8_t *>(&b);
  static constexpr std::size_t kRegions[][2] = {{64, 130}, {590, 610}, {1368, 1380}, {2400, 2520}, {2920, 2962},
                                                {3150, 3260}, {3260, 3330}};
  for (const auto &r : kRegions)
    for (std::size_t k = r[0]; k < r[1] && at < size; ++k) bytes[k] = data[at++];
  ui.bPrinterView = 0;

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 150, 220);
  HGDIOBJ old = SelectObject(dc, bm);
  const RECT pane{0, 0, 150, 220};
  DrawPaperView(dc, &pane, &w.ctx, FALSE);
  DrawQualityView(dc, &pane, &w.ctx, FALSE);
  const RECT panel{0, 0, 106 + (flags & 0x40 ? 100 : 0), 56};
  // The tips: a model text from the input (its characters from a small set so that directives and escapes
  // meet), filled with a watermark title that need not end.
  static constexpr char16_t kTipChars[] = u"%sdn\\ 1.-*lx";
  g_tip.clear();
  for (int k = 0, n = next() % 24; k < n; ++k) g_tip += kTipChars[next() % (std::size(kTipChars) - 1)];
  for (WCHAR &c : b.WmkInfo.szWmkTitle) c = static_cast<WCHAR>(next() % 2 ? u'%' : u'a' + next() % 26);
  // A tooltip window of the input's own: the platform's state outlives no input.
  HWND tooltip = flags & 0x80 ? CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, w.dialog, nullptr,
                                                nullptr, nullptr)
                              : nullptr;
  DrawSettingsIconPanel(dc, &panel, w.dialog, tooltip);
  if (tooltip) DestroyWindow(tooltip);
  WatermarkPreviewRecord rec{};
  for (std::size_t k = 0; k < sizeof rec && at < size; ++k) reinterpret_cast<std::uint8_t *>(&rec)[k] = data[at++];
  rec.font.lfFaceName[LF_FACESIZE - 1] = 0;
  rec.font.lfHeight %= 2000;
  const RECT paper{0, 0, rec.paperPoints[2] % 5000, rec.paperPoints[3] % 5000};
  b.WmkInfo.wSize %= 700;
  DrawWatermarkText(&rec, dc, &paper, &b);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  return 0;
}
