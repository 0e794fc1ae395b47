// ps5ui.dll's sheets as the layer plays them: the driver's own document or printer items on one item page of
// the common property-sheet UI. Before the page is added each UI plug-in sees the items (CommonUIProp, asked
// once for how many items of its own it adds behind the driver's and once with them, so it may hide the
// driver's); after it, each plug-in adds its own pages (DocumentPropertySheets or DevicePropertySheets) under
// a group of the sheet. An item's callback goes to the plug-in owning the item, apply-now to every plug-in. An
// OK document sheet leaves the edited DEVMODE in the caller's output buffer.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ps_host.h"
#include "winddiui.h"

namespace qv::pscript {
namespace {

// Driver items named by the driver's own string resources rather than by text.
constexpr UINT_PTR kPostScriptOptions = 459, kGraphicsOptions = 464, kDocumentOptions = 471, kPrinterFeatures = 407;
constexpr ULONG_PTR kPrinterIcon = 64062;

// Declared ahead because each SheetPlugin points back at the sheet that owns it.
struct Sheet;

// A UI plug-in on one sheet: what it was told and which items are its own.
struct SheetPlugin {
  Sheet *sheet = nullptr;
  IPrintOemUI2 *ui = nullptr;
  bool document = true;
  // Kept for the life of the sheet and passed to both CommonUIProp calls and to each callback, so
  // the callback and user data a plug-in writes here are still there when an item changes.
  OEMCUIPPARAM cuip{};
  OEMUIPSPARAM ps{};
  // The plug-in's own entries are `first` up to but not including `first + count` in Sheet::items.
  // A count of 0 makes the range empty, so it owns nothing.
  DWORD first = 0, count = 0;
};

// Everything the property-sheet UI and the plug-ins point into while one sheet is open. The items
// hold raw pointers into `texts`, `choices` and `types`, and the plug-ins hold raw pointers into
// `devmode` and `items`, so none of these may be freed or reallocated once the pointers are out.
struct Sheet {
  bool document = true;
  // The caller's header, not owned. It stays null on a printer sheet and is read again when the
  // sheet is destroyed.
  DOCUMENTPROPERTYHEADER *dph = nullptr;
  HANDLE printer = nullptr;
  std::u16string name, title;
  std::unique_ptr<UiPlugins> plugins;
  std::vector<BYTE> devmode;  // public part, host part, the plug-ins' blocks
  // Entry i is the size of the block belonging to plug-in i, so the order has to match the plug-in
  // list.
  std::vector<DWORD> block_sizes;
  HANDLE heap = nullptr;
  std::vector<OPTITEM> items;  // the driver's, then each plug-in's
  DWORD driver_items = 0;
  // Deques here and below because growing one at the end leaves its existing elements where they
  // are. In a vector, a reallocation would move short strings and leave earlier item names
  // dangling.
  std::deque<std::u16string> texts;
  std::deque<std::vector<OPTPARAM>> choices;
  std::deque<OPTTYPE> types;
  std::vector<int> papers;  // the form item's paper codes, by choice
  std::vector<std::unique_ptr<SheetPlugin>> per;
  COMPROPSHEETUI ui{};
  ~Sheet() {
    // Releases in one go whatever the plug-ins allocated from the heap they were given as
    // hOEMHeap.
    if (heap) HeapDestroy(heap);
  }
  DEVMODEW *pub() { return reinterpret_cast<DEVMODEW *>(devmode.data()); }
};

// The sheets open now: the driver service's updates name one by its poemuiobj.
std::mutex g_lock;
// Non-owning pointers. Each entry is added by init_sheet and taken out by destroy before the sheet
// is deleted.
std::vector<Sheet *> g_sheets;

// Turns an opaque value handed back from outside into a sheet. It only compares addresses and
// never dereferences the argument, so null, a stale pointer or an unrelated value gives nullptr.
Sheet *live(void *poemuiobj) {
  std::lock_guard lock(g_lock);
  auto it = std::find(g_sheets.begin(), g_sheets.end(), static_cast<Sheet *>(poemuiobj));
  return it == g_sheets.end() ? nullptr : *it;
}

// Stores the string in the sheet and returns a writable pointer that stays good until the sheet is
// deleted.
LPWSTR text(Sheet &s, std::u16string t) {
  s.texts.push_back(std::move(t));
  return s.texts.back().data();
}

// Maps each byte to the code unit of the same value. Going through unsigned char matters: byte
// 0xE9 becomes 0x00E9, where a signed char would be sign-extended to 0xFFE9.
std::u16string widen(const std::string &narrow) {
  std::u16string out;
  for (unsigned char c : narrow) out.push_back(char16_t(c));
  return out;
}

// Builds an option type whose choices are numbered in the order of `names`. An item's Sel is an
// index into that order, so reordering a list also changes what document_items preselects and what
// store_item stores.
OPTTYPE *choice_type(Sheet &s, BYTE type, const std::vector<std::u16string> &names) {
  std::vector<OPTPARAM> &params = s.choices.emplace_back();
  for (const std::u16string &n : names) {
    OPTPARAM p{};
    p.cbSize = sizeof p;
    p.pData = text(s, n);
    params.push_back(p);
  }
  OPTTYPE t{};
  t.cbSize = sizeof t;
  t.Type = type;
  t.Count = WORD(params.size());
  // Taken only after the last push_back, since the vector may reallocate while it is being filled.
  t.pOptParam = params.data();
  s.types.push_back(t);
  return &s.types.back();
}

// A number with a postfix and its range.
OPTTYPE *number_type(Sheet &s, const char16_t *postfix, LONG low, LONG high) {
  OPTTYPE *t = choice_type(s, TVOT_UDARROW, {postfix, u""});
  // For an up/down control the second parameter is no choice but the range: IconID carries the
  // lowest value and lParam the highest, so the copy count has 1 and 999 here.
  t->pOptParam[1].IconID = ULONG_PTR(low);
  t->pOptParam[1].lParam = high;
  return t;
}

// `sel` is a choice index for list and two-state types, but the number itself for an up/down type:
// three copies is Sel 3. `name` is not copied, so it must come from text() or by_resource().
void add(Sheet &s, BYTE level, LPWSTR name, BYTE pub, OPTTYPE *type = nullptr, LONG sel = 0) {
  OPTITEM it{};
  it.cbSize = sizeof it;
  it.Level = level;
  it.pName = name;
  it.DMPubID = pub;
  it.pOptType = type;
  it.Sel = sel;
  s.items.push_back(it);
}
// Carries a string resource number in the pointer itself, as MAKEINTRESOURCE does. The result must
// never be read as text.
LPWSTR by_resource(UINT_PTR id) { return reinterpret_cast<LPWSTR>(id); }

// Builds the document tree: level 0 entries are headings and level 1 entries sit under them.
// Paper, copies, colour, orientation and duplex start from the DEVMODE; the rest start at a fixed
// choice. Needs `plugins` and `devmode` to be set already.
void document_items(Sheet &s) {
  const PrinterDescription &d = s.plugins->description();
  const DEVMODEW &dm = *s.pub();
  std::vector<std::u16string> papers, trays;
  LONG paper = 0;
  for (const DescribedPaper &p : d.papers) {
    // The size before the push is the index this paper is about to get. With codes 1, 5, 9 and
    // dmPaperSize 9, `paper` becomes 2. A code that matches nothing leaves the first paper
    // selected.
    if (p.code == dm.dmPaperSize) paper = LONG(papers.size());
    papers.push_back(widen(p.name));
    s.papers.push_back(p.code);
  }
  for (const DescribedTray &t : d.trays) trays.push_back(widen(t.name));
  // Gives the list one choice when the description names no tray.
  if (trays.empty()) trays.push_back(u"Automatically Select");
  add(s, 0, text(s, u"Paper/Output"), DMPUB_NONE);
  add(s, 1, text(s, u"Paper Size"), DMPUB_FORMNAME, choice_type(s, TVOT_LISTBOX, papers), paper);
  add(s, 1, text(s, u"Paper Source"), DMPUB_DEFSOURCE, choice_type(s, TVOT_LISTBOX, trays));
  add(s, 1, text(s, u"Media"), DMPUB_MEDIATYPE, choice_type(s, TVOT_LISTBOX, {u"Plain"}));
  add(s, 1, text(s, u"Copy Count"), DMPUB_COPIES_COLLATE, number_type(s, u"", 1, 999), dm.dmCopies);
  add(s, 1, text(s, u"Output Bin"), DMPUB_OUTPUTBIN, choice_type(s, TVOT_LISTBOX, {u"Automatically Select"}));
  add(s, 0, text(s, u"Graphic"), DMPUB_NONE);
  add(s, 1, text(s, u"Print Quality"), DMPUB_PRINTQUALITY,
      choice_type(s, TVOT_LISTBOX, {std::u16string(u"") + widen(std::to_string(d.resolution)) + u" dpi"}));
  add(s, 1, text(s, u"Color Printing Mode"), DMPUB_COLOR, choice_type(s, TVOT_2STATES, {u"Monochrome", u"Color"}),
      dm.dmColor == DMCOLOR_COLOR ? 1 : 0);
  add(s, 1, text(s, u"Scaling"), DMPUB_SCALE, number_type(s, u"%", 1, 400), 100);
  add(s, 1, text(s, u"TrueType Font"), DMPUB_TTOPTION,
      choice_type(s, TVOT_LISTBOX, {u"Substitute with Device Font", u"Download as Softfont"}));
  add(s, 1, text(s, u"Image Color Management"), DMPUB_ICMMETHOD,
      choice_type(s, TVOT_LISTBOX, {u"ICM Disabled", u"ICM Enabled"}));
  add(s, 1, text(s, u"ICM Intent"), DMPUB_ICMINTENT, choice_type(s, TVOT_LISTBOX, {u"Pictures", u"Graphics"}));
  add(s, 1, text(s, u"Halftoning"), DMPUB_DITHERTYPE, choice_type(s, TVOT_LISTBOX, {u"Auto Select"}));
  add(s, 0, text(s, u"Document Options"), DMPUB_NONE);
  add(s, 1, text(s, u"Orientation"), DMPUB_ORIENTATION, choice_type(s, TVOT_2STATES, {u"Portrait", u"Landscape"}),
      dm.dmOrientation == DMORIENT_LANDSCAPE ? 1 : 0);
  // Duplex values run from 1 to 3 and choices from 0 to 2, so a stored 2 selects "Flip on Long
  // Edge" at index 1. If the field isn't flagged or is out of range, "None" is selected.
  // store_item does the reverse.
  add(s, 1, text(s, u"Print on Both Sides"), DMPUB_DUPLEX,
      choice_type(s, TVOT_LISTBOX, {u"None", u"Flip on Long Edge", u"Flip on Short Edge"}),
      (dm.dmFields & DM_DUPLEX) && dm.dmDuplex >= 1 && dm.dmDuplex <= 3 ? dm.dmDuplex - 1 : 0);
  add(s, 1, text(s, u"Pages per Sheet"), DMPUB_NUP, choice_type(s, TVOT_LISTBOX, {u"1", u"2", u"4", u"6", u"9", u"16"}));
  add(s, 1, text(s, u"Page Order"), DMPUB_PAGEORDER, choice_type(s, TVOT_LISTBOX, {u"Front to Back", u"Back to Front"}));
  add(s, 1, text(s, u"Output Quality"), DMPUB_QUALITY, choice_type(s, TVOT_LISTBOX, {u"Draft", u"Better", u"Best"}));
  const std::vector<std::u16string> on_off = {u"Off", u"On"};
  for (UINT_PTR id : {kPostScriptOptions, kGraphicsOptions, kDocumentOptions})
    add(s, 1, by_resource(id), DMPUB_NONE, choice_type(s, TVOT_2STATES, on_off));
}

// Builds the printer tree from the description. Every tray gets the full paper list with the first
// paper selected, and these items carry no public DEVMODE meaning.
void printer_items(Sheet &s) {
  const PrinterDescription &d = s.plugins->description();
  std::vector<std::u16string> papers;
  for (const DescribedPaper &p : d.papers) papers.push_back(widen(p.name));
  add(s, 0, text(s, u"Device Settings"), DMPUB_NONE);
  add(s, 1, text(s, u"Form To Tray Assignment"), DMPUB_NONE);
  for (const DescribedTray &t : d.trays) add(s, 2, text(s, widen(t.name)), DMPUB_NONE, choice_type(s, TVOT_LISTBOX, papers));
  add(s, 1, by_resource(kPrinterFeatures), DMPUB_NONE);
  add(s, 2, text(s, u"Job Timeout"), DMPUB_NONE, number_type(s, u"seconds", 0, 3600));
  add(s, 1, text(s, u"Installable Options"), DMPUB_NONE);
  for (const DescribedOption &o : d.options) {
    std::vector<std::u16string> values = {widen(o.value)};
    // An installable option becomes a pair in fixed order, so "Installed" is index 1 and "Not
    // Installed" index 0. Any other value is shown as the only choice, at index 0.
    if (o.value == "Installed" || o.value == "Not Installed") values = {u"Not Installed", u"Installed"};
    const LONG sel = o.value == "Installed" && values.size() == 2 ? 1 : 0;
    add(s, 2, text(s, widen(o.name)), DMPUB_NONE, choice_type(s, TVOT_COMBOBOX, values), sel);
  }
}

// Plug-in `index`'s block in the DEVMODE, as the graphics module lays them out.
PVOID block_of(Sheet &s, size_t index) {
  // Blocks follow the public and host parts back to back. With sizes 40 and 24, plug-in 1's block
  // starts 40 bytes after the host part. A plug-in without a block gets nullptr.
  size_t at = sizeof(DEVMODEW) + sizeof(HostDevMode);
  for (size_t i = 0; i < index && i < s.block_sizes.size(); ++i) at += s.block_sizes[i];
  if (index >= s.block_sizes.size() || at + s.block_sizes[index] > s.devmode.size()) return nullptr;
  return s.devmode.data() + at;
}

// The plug-in blocks' sizes, read from their headers.
void find_blocks(Sheet &s) {
  size_t at = sizeof(DEVMODEW) + sizeof(HostDevMode);
  while (at + sizeof(OEM_DMEXTRAHEADER) <= s.devmode.size()) {
    OEM_DMEXTRAHEADER h;
    std::memcpy(&h, s.devmode.data() + at, sizeof h);
    // A size smaller than the header ends the walk, since a size of 0 would never advance `at`. So
    // does a block that would run past the buffer. Blocks found before that are kept.
    if (h.dwSize < sizeof h || at + h.dwSize > s.devmode.size()) break;
    s.block_sizes.push_back(h.dwSize);
    at += h.dwSize;
  }
}

// Each plug-in sees the driver's items twice: first to say how many of its own follow them, then with them.
void offer_items(Sheet &s, DWORD mode, DWORD flags) {
  // Fixes the boundary between the driver's items and the plug-ins' before any are appended; the
  // ranges below and the apply loop in items_callback rely on it.
  s.driver_items = DWORD(s.items.size());
  std::vector<UiPlugin> &all = s.plugins->all();
  for (size_t i = 0; i < all.size(); ++i) {
    auto sp = std::make_unique<SheetPlugin>();
    sp->sheet = &s;
    sp->ui = all[i].ui;
    sp->document = s.document;
    OEMCUIPPARAM &c = sp->cuip;
    c.cbSize = sizeof c;
    c.poemuiobj = reinterpret_cast<POEMUIOBJ>(&s);
    c.hPrinter = s.printer;
    c.pPrinterName = s.name.data();
    c.hModule = all[i].module;
    c.hOEMHeap = s.heap;
    c.pPublicDM = s.pub();
    c.pOEMDM = block_of(s, i);
    c.dwFlags = flags;
    c.pDrvOptItems = s.items.data();
    c.cDrvOptItems = s.driver_items;
    // In this first call pOEMOptItems is still null, which is how the plug-in knows to report a
    // count. Any result other than S_OK leaves its count at 0.
    if (sp->ui->CommonUIProp(mode, &c) == S_OK) sp->count = c.cOEMOptItems;
    s.per.push_back(std::move(sp));
  }
  DWORD total = s.driver_items;
  // Ranges are laid end to end: with 30 driver items and plug-ins asking for 2 and 3, they start
  // at 30 and 32 and the total is 35.
  for (auto &sp : s.per) sp->first = total, total += sp->count;
  OPTITEM blank{};
  blank.cbSize = sizeof blank;
  // Growing the vector may move it, so the item pointers are set again below. After this its size
  // must not change, because the UI and owner_of work with addresses inside it.
  s.items.resize(total, blank);
  for (auto &sp : s.per) {
    OEMCUIPPARAM &c = sp->cuip;
    c.pDrvOptItems = s.items.data();
    // A plug-in that asked for no items isn't called a second time, but its driver item pointer
    // has been refreshed above.
    if (!sp->count) continue;
    c.pOEMOptItems = s.items.data() + sp->first;
    c.cOEMOptItems = sp->count;
    // Items of a plug-in that fails here are hidden rather than removed, which keeps the ranges of
    // the plug-ins after it valid.
    if (sp->ui->CommonUIProp(mode, &c) != S_OK)
      for (DWORD i = 0; i < sp->count; ++i) s.items[sp->first + i].Flags |= OPTIF_HIDE;
  }
}

// What a driver item's choice means for the public DEVMODE.
void store_item(Sheet &s, const OPTITEM &item) {
  // Printer sheets have no public DEVMODE choices to store, so the call does nothing for them.
  if (!s.document) return;
  DEVMODEW &dm = *s.pub();
  switch (item.DMPubID) {
    case DMPUB_ORIENTATION: dm.dmOrientation = item.Sel == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT; break;
    case DMPUB_COPIES_COLLATE: dm.dmCopies = short(std::clamp<LONG>(item.Sel, 1, 999)); break;
    case DMPUB_COLOR: dm.dmColor = item.Sel == 1 ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME; break;
    case DMPUB_DUPLEX:
      // Turns choice 0, 1 or 2 back into 1, 2 or 3. The field flag is set as well, because
      // document_items ignores dmDuplex without it.
      dm.dmDuplex = short(std::clamp<LONG>(item.Sel + 1, 1, 3));
      dm.dmFields |= DM_DUPLEX;
      break;
    case DMPUB_FORMNAME:
      if (item.Sel >= 0 && size_t(item.Sel) < s.papers.size()) dm.dmPaperSize = short(s.papers[size_t(item.Sel)]);
      break;
    default: break;
  }
}

// Finds the owner by address, not by content, so `item` must point into Sheet::items. A driver
// item or null belongs to nobody and gives nullptr.
SheetPlugin *owner_of(Sheet &s, const OPTITEM *item) {
  for (auto &sp : s.per)
    if (item >= s.items.data() + sp->first && item < s.items.data() + sp->first + sp->count) return sp.get();
  return nullptr;
}

LONG CALLBACK items_callback(PCPSUICBPARAM p) {
  Sheet *s = p ? live(reinterpret_cast<void *>(p->UserData)) : nullptr;
  if (!s) return CPSUICB_ACTION_NONE;
  const bool everyone = p->Reason == CPSUICB_REASON_APPLYNOW || p->Reason == CPSUICB_REASON_SETACTIVE ||
                        p->Reason == CPSUICB_REASON_KILLACTIVE;
  // Driver choices are stored before any plug-in is called, so a plug-in handling apply-now reads
  // the updated public DEVMODE through its pPublicDM.
  if (p->Reason == CPSUICB_REASON_APPLYNOW) {
    for (DWORD i = 0; i < s->driver_items; ++i)
      if (s->items[i].Flags & OPTIF_CHANGED) store_item(*s, s->items[i]);
  } else if (p->Reason == CPSUICB_REASON_SEL_CHANGED && p->pCurItem && !owner_of(*s, p->pCurItem))
    store_item(*s, *p->pCurItem);
  SheetPlugin *owner = owner_of(*s, p->pCurItem);
  LONG action = CPSUICB_ACTION_NONE;
  for (auto &sp : s->per) {
    if (!sp->cuip.OEMCUIPCallback || !(everyone || sp.get() == owner)) continue;
    // The plug-in hears its callback with its own user data.
    CPSUICBPARAM mine = *p;
    mine.UserData = reinterpret_cast<ULONG_PTR>(sp->cuip.pOEMUserData);
    const LONG a = sp->cuip.OEMCUIPCallback(&mine, &sp->cuip);
    // The first answer other than NONE is kept, except that NO_APPLY_EXIT from any plug-in
    // replaces it. One plug-in can thus veto the close whatever the others answered.
    if (a == CPSUICB_ACTION_NO_APPLY_EXIT || action == CPSUICB_ACTION_NONE) action = a;
  }
  return action;
}

// compstui calls this for each plug-in's group: the plug-in's own sheet entry.
LONG CALLBACK plugin_pages(PPROPSHEETUI_INFO info, LPARAM lParam) {
  auto *ps = info ? reinterpret_cast<OEMUIPSPARAM *>(info->lParamInit) : nullptr;
  auto *sp = ps ? static_cast<SheetPlugin *>(ps->pOemEntry) : nullptr;
  if (!sp) return -1;
  HRESULT hr = sp->document ? sp->ui->DocumentPropertySheets(info, lParam) : sp->ui->DevicePropertySheets(info, lParam);
  return SUCCEEDED(hr) ? 1 : -1;
}

LONG refuse(DWORD error) {
  SetLastError(error);
  return -1;
}

// The sheet of a document or printer header: its DEVMODE, items and plug-ins, the item page and each
// plug-in's pages added to `info`.
LONG init_sheet(PROPSHEETUI_INFO *info, bool document, HANDLE printer, const WCHAR *name, DWORD flags,
                const DEVMODEW *in) {
  auto s = std::make_unique<Sheet>();
  s->document = document;
  s->printer = printer;
  s->name = name ? std::u16string(name) : std::u16string();
  // Comes first because the items, the block offsets and the plug-ins' DEVMODE pointers are all
  // derived from this buffer.
  s->devmode = printer_devmode(printer, s->name, in);
  if (s->devmode.empty()) return refuse(ERROR_BAD_DRIVER);
  s->heap = HeapCreate(0, 0, 0);
  if (!s->heap) return refuse(ERROR_NOT_ENOUGH_MEMORY);
  s->plugins = std::make_unique<UiPlugins>(printer);
  find_blocks(*s);
  s->title = document ? s->name + u" Printing Preferences" : s->name;
  if (document) document_items(*s);
  else printer_items(*s);
  {
    std::lock_guard lock(g_lock);
    // Registered before the plug-ins are called, so that an update_ui_setting made from inside
    // CommonUIProp finds the sheet.
    g_sheets.push_back(s.get());
  }
  offer_items(*s, document ? OEMCUIP_DOCPROP : OEMCUIP_PRNPROP, flags);
  COMPROPSHEETUI &ui = s->ui;
  ui.cbSize = sizeof ui;
  ui.pCallerName = text(*s, u"PostScript");
  ui.UserData = reinterpret_cast<ULONG_PTR>(s.get());
  ui.pfnCallBack = items_callback;
  ui.pOptItem = s->items.data();
  ui.cOptItem = WORD(s->items.size());
  ui.pDlgPage = document ? CPSUI_PDLGPAGE_ADVDOCPROP : CPSUI_PDLGPAGE_PRINTERPROP;
  ui.pOptItemName = text(*s, document ? u"Advanced" : u"Device Settings");
  // Ownership moves to info->UserData; from here the sheet is deleted by destroy when the UI sends
  // its destroy reason.
  Sheet *sheet = s.release();
  info->UserData = reinterpret_cast<ULONG_PTR>(sheet);
  DWORD added = 0;
  if (info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(&ui),
                            reinterpret_cast<LPARAM>(&added)) <= 0)
    return -1;
  for (auto &sp : sheet->per) {
    OEMUIPSPARAM &ps = sp->ps;
    ps.cbSize = sizeof ps;
    ps.poemuiobj = sp->cuip.poemuiobj;
    ps.hPrinter = printer;
    ps.pPrinterName = sheet->name.data();
    ps.hModule = sp->cuip.hModule;
    ps.hOEMHeap = sheet->heap;
    ps.pPublicDM = sp->cuip.pPublicDM;
    ps.pOEMDM = sp->cuip.pOEMDM;
    ps.pOEMUserData = sp->cuip.pOEMUserData;
    ps.dwFlags = flags;
    // Both `ps` and the SheetPlugin live on the heap with the sheet, so the addresses given to the
    // UI outlast this function.
    ps.pOemEntry = sp.get();
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PFNPROPSHEETUIW, reinterpret_cast<LPARAM>(&plugin_pages),
                          reinterpret_cast<LPARAM>(&ps));
  }
  return 1;
}

void destroy(Sheet *s) {
  {
    std::lock_guard lock(g_lock);
    // Unregistered before deletion, so live() cannot hand out a sheet that has already been freed.
    g_sheets.erase(std::remove(g_sheets.begin(), g_sheets.end(), s), g_sheets.end());
  }
  delete s;
}

LONG sheet_call(PROPSHEETUI_INFO *info, LPARAM lParam, bool document) {
  if (!info) return refuse(ERROR_INVALID_PARAMETER);
  // At init UserData doesn't name a sheet yet, so it isn't looked up.
  Sheet *s = info->Reason == PROPSHEETUI_REASON_INIT ? nullptr : live(reinterpret_cast<void *>(info->UserData));
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      if (document) {
        auto *h = reinterpret_cast<DOCUMENTPROPERTYHEADER *>(info->lParamInit);
        if (!h || h->cbSize < sizeof *h || !h->hPrinter) return refuse(ERROR_INVALID_PARAMETER);
        const LONG r = init_sheet(info, true, h->hPrinter, h->pszPrinterName, h->fMode, h->pdmIn);
        // Looked up again rather than assumed, since init_sheet can fail before it has made a
        // sheet.
        if (Sheet *made = live(reinterpret_cast<void *>(info->UserData))) made->dph = h;
        return r;
      }
      auto *h = reinterpret_cast<DEVICEPROPERTYHEADER *>(info->lParamInit);
      if (!h || h->cbSize < sizeof *h || !h->hPrinter) return refuse(ERROR_INVALID_PARAMETER);
      return init_sheet(info, false, h->hPrinter, h->pszPrinterName, (h->Flags & DPS_NOPERMISSION) ? DM_NOPERMISSION : 0,
                        nullptr);
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto *h = reinterpret_cast<PROPSHEETUI_INFO_HEADER *>(lParam);
      if (!s || !h) return -1;
      // The document title is already complete, while the printer's is the bare name, to which the
      // UI adds its own "Properties".
      h->Flags = PSUIHDRF_NOAPPLYNOW | (document ? 0 : PSUIHDRF_PROPTITLE);
      h->pTitle = s->title.data();
      h->IconID = kPrinterIcon;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto *r = reinterpret_cast<SETRESULT_INFO *>(lParam);
      if (!s || !r) return -1;
      info->Result = ULONG_PTR(r->Result);
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      if (!s) return -1;
      // The pages have applied by now: what they left in the DEVMODE is the caller's.
      if (lParam && s->document && s->dph && s->dph->pdmOut && (s->dph->fMode & DM_OUT_BUFFER)) {
        std::memcpy(s->dph->pdmOut, s->devmode.data(), s->devmode.size());
        s->dph->cbOut = DWORD(s->devmode.size());
      }
      // Has to follow the copy above, as the DEVMODE belongs to the sheet. With UserData cleared,
      // a later call finds no sheet and gets -1.
      destroy(s);
      info->UserData = 0;
      return 1;
  }
  return -1;
}

}  // namespace

LONG document_sheets(PROPSHEETUI_INFO *info, LPARAM lParam) { return sheet_call(info, lParam, true); }
LONG device_sheets(PROPSHEETUI_INFO *info, LPARAM lParam) { return sheet_call(info, lParam, false); }

// `poemuiobj` is the sheet address that offer_items gave each plug-in. Once that sheet is closed
// the call returns E_INVALIDARG; on an open printer sheet it returns S_OK and changes nothing.
HRESULT update_ui_setting(void *poemuiobj, OPTITEM *item) {
  Sheet *s = live(poemuiobj);
  if (!s || !item) return E_INVALIDARG;
  store_item(*s, *item);
  return S_OK;
}

}  // namespace qv::pscript
