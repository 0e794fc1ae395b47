/*
 * Moves the wizard through a table of steps. A page's button id reaches OnPageCommand, which looks
 * it up among the current step's links and hands the link to GoToStep; the target's kind then
 * decides between swapping pages, running a modal page, asking a question and opening help. Just
 * page steps become current_step, so the other kinds return to the page that was showing. SetPages
 * has to run before InitPages, which links the pages, creates their windows and shows the first
 * step.
 */
#include "wizard/page_mang.h"

#include <vector>

#include "engine/drv_mang.h"
#include "engine/ini_keys.h"
#include "engine/setup_mang.h"
#include "htmlhelp.h"
#include "wizard/page_core.h"
#include "wizard/setup_app.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"

namespace {

constexpr int kKeyLicenseTitle = 2, kKeyCancelConfirm = 270, kKeyHelpFile = 272;
constexpr int kNone = kLangIniNoText;

// Unused links stay {0, 0}, and id 0 ends the list for OnPageCommand. No more than kMaxStepLinks
// links may be passed.
StepEntry Pages(int index, int key, std::initializer_list<StepLink> links) {
  StepEntry e{index, kStepPages, nullptr, nullptr, key, 0, {}};
  size_t i = 0;
  for (const StepLink &l : links) e.links[i++] = l;
  return e;
}
StepEntry Modal(int index) { return {index, kStepModal, nullptr, nullptr, kNone, 0, {}}; }
StepEntry Question(int index) {
  StepEntry e{index, kStepQuestion, nullptr, nullptr, kKeyCancelConfirm, MB_YESNO, {}};
  e.links[0] = {IDYES, kStepEnd};
  e.links[1] = {IDNO, kStepStay};
  return e;
}
StepEntry Help(int index, int context) { return {index, kStepHelp, nullptr, nullptr, context, 0, {}}; }

HWND PageWindow(PageCore *p) { return p ? p->hwnd() : nullptr; }

void ShowPage(PageCore *p, int show) {
  if (HWND w = PageWindow(p)) ShowWindow(w, show);
}

}  // namespace

// A row's position must equal its index, since steps are looked up by position; the row with index
// -1 stops the loops. Ids have meaning per step: 1171 leads from 22 to 23, but from 23 to 26.
std::array<StepEntry, kStepCount + 1> DefaultStepTable() {
  return {{
      Pages(0, 2, {{1006, 32}, {1007, 4}}),
      Pages(1, 33, {{103, 15}, {1010, 8}, {1014, 9}, {1015, 19}, {1025, 33}, {1026, 22}, {1024, 5}, {1027, 6},
                    {1042, 14}, {1062, 16}, {1125, 20}, {104, 21}}),
      Pages(2, 123, {{1028, 7}, {1029, 33}, {1030, 12}, {1031, 5}, {102, 3}, {1150, 23}}),
      Pages(3, 205, {{1017, 13}, {1023, 10}, {1024, 11}, {1032, 17}, {1033, kStepEnd}}),
      Question(4),
      Question(5),
      Help(6, 200),
      Help(7, 310),
      Modal(8),
      Modal(9),
      Modal(10),
      Modal(11),
      Modal(12),
      Modal(13),
      Help(14, 210),
      Modal(15),
      Help(16, 220),
      Help(17, 400),
      Help(18, 300),
      Modal(19),
      Help(20, 230),
      Modal(21),
      Pages(22, 13, {{1143, 1}, {1142, 32}, {1144, 5}, {1141, 27}, {1170, 1}, {1171, 23}, {1172, 24}}),
      Pages(23, 150, {{1171, 26}, {1178, 2}, {1179, 22}, {1174, 5}, {1176, 12}, {102, 3}, {1172, 28},
                      {1177, kStepEnd}}),
      Pages(24, 175, {{1162, 25}, {1164, 22}, {1165, 5}, {1163, 29}}),
      Pages(25, 186, {{1168, 26}, {1167, 24}, {1169, 5}, {1181, kStepEnd}}),
      Modal(26),
      Help(27, 110),
      Help(28, 500),
      Help(29, 600),
      Modal(30),
      Modal(31),
      Pages(32, 8, {{1143, 22}, {1142, 0}, {1144, 5}}),
      Pages(33, 114, {{1193, 18}, {1194, 1}, {1195, 2}, {1196, 5}}),
      StepEntry{-1, 0, nullptr, nullptr, 0, 0, {}},
  }};
}

// Each button named here is also a link of its step in DefaultStepTable, so the default button
// makes a move; change the two together.
int StepDefaultButton(int step) {
  switch (step) {
    case 0: return 1006;
    case 1: return 1025;
    case 2: return 1030;
    case 3: return 1033;
    case 22: return 1143;
    case 23: return 1171;
    case 24: return 1162;
    case 25: return 1168;
    default: return 0;
  }
}

// 4.73.9999.0 fails at its second part, whatever follows; 4.74.9000.0 passes at its third.
bool HelpVersionRecentEnough(const WORD v[4]) {
  static constexpr WORD kLeast[4] = {4, 74, 8702, 0};
  for (int i = 0; i < 4; ++i)
    if (v[i] != kLeast[i]) return v[i] > kLeast[i];
  return true;
}

PageMang::PageMang() : table(DefaultStepTable()) {}

PageMang &ThePageMang() {
  static PageMang *the = new PageMang;
  return *the;
}

// Stores bare pointers, so the pages must outlive the manager's use of them.
void PageMang::SetPages(int step, PageCore *main_page, PageCore *bar_page) {
  if (step < 0 || step >= kStepCount) return;
  table[static_cast<size_t>(step)].main_page = main_page;
  table[static_cast<size_t>(step)].bar_page = bar_page;
}

void PageMang::BuildHelpPath() {
  std::u16string file;
  help_path.clear();
  if (!PageLangText(kKeyHelpFile, &file)) return;
  help_path = TheApp().program_dir + (file.empty() || file[0] != u'\\' ? u"\\" : u"") + file;
}

int PageMang::InitPages(HWND frame_window, HWND page_area_window, HWND button_area_window) {
  frame = frame_window;
  WCHAR caption[501] = {};
  // Kept before a step title replaces it; SetFrameCaption falls back on it.
  frame_caption.assign(caption, static_cast<size_t>(GetWindowTextW(frame, caption, 501)));
  page_area = page_area_window;
  button_area = button_area_window;
  auto area = [&](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    // Screen to frame client coordinates, in which child windows are placed; the two points are
    // the rectangle's corners.
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&r), 2);
    return r;
  };
  const RECT page_rect = area(page_area), button_rect = area(button_area);
  for (StepEntry &e : table) {
    if (e.index < 0) break;
    if (e.main_page) e.main_page->SetPageLink(this, e.kind);
    if (e.bar_page) e.bar_page->SetPageLink(this, e.kind);
    // Modal pages get their link to the manager above but no window here; DoModal is called on
    // them when their step is reached.
    if (e.kind != kStepPages) continue;
    if (e.main_page) e.main_page->CreatePage(frame, page_rect);
    if (e.bar_page) e.bar_page->CreatePage(frame, button_rect);
    if (e.main_page) e.main_page->partner_page = e.bar_page;
    if (e.bar_page) e.bar_page->partner_page = e.main_page;
  }
  // Takes step 32 out in both directions: 1006 leads from 0 straight to 22, and 1142 leads from 22
  // back to 0.
  if (!TheSetupMang().display_readme) {
    for (StepLink &l : table[0].links)
      if (l.id == 1006) l.target = 22;
    for (StepLink &l : table[22].links)
      if (l.id == 1142) l.target = 0;
  }
  current_step = 0;
  if (TheApp().uninstall) {
    current_step = uninstall_start;
    if (HWND picture = GetDlgItem(frame, IDC_SIDE_BMP)) ShowWindow(picture, SW_HIDE);
  }
  if (TheApp().post_reboot) {
    if (PageCore *rebooted = table[30].main_page) rebooted->DoModal(frame);
  } else {
    // No link is followed: GoToStep shows the step but leaves current_step alone, which is why it
    // is set beforehand.
    GoToStep(current_step, -1);
  }
  BuildHelpPath();
  return help_path.empty() ? 0 : 1;
}

void PageMang::SetFrameCaption(int step) {
  // Without its own title a step shows the frame's caption, never the title of the step before it.
  std::u16string caption;
  if (!PageLangText(table[static_cast<size_t>(step)].key, &caption, 500)) caption = frame_caption;
  SetWindowTextW(frame, caption.c_str());
}

// Hides the pair being left before the next is shown in the same place. current_step changes only
// when a link was followed, and the pages to show are read from it afterwards. The side picture
// goes with the step keyed kKeyLicenseTitle: 0 to 22 hides it, 22 to 0 brings it back.
void PageMang::ShowStep(int from, int to, bool followed) {
  StepEntry &s = table[static_cast<size_t>(from)];
  HWND picture = GetDlgItem(frame, IDC_SIDE_BMP);
  if (to != from) {
    ShowPage(s.main_page, SW_HIDE);
    ShowPage(s.bar_page, SW_HIDE);
    if (s.key == kKeyLicenseTitle && picture) ShowWindow(picture, SW_HIDE);
  }
  if (followed) {
    current_step = to;
    if (table[static_cast<size_t>(to)].key == kKeyLicenseTitle && picture) ShowWindow(picture, SW_SHOW);
  }
  StepEntry &c = table[static_cast<size_t>(current_step)];
  ShowPage(c.main_page, SW_SHOW);
  ShowPage(c.bar_page, SW_SHOW);
  if (HWND w = PageWindow(c.main_page)) SetFocus(w);
  SetFrameCaption(to);
  if (HWND bar = PageWindow(c.bar_page)) SendMessageW(bar, DM_SETDEFID, StepDefaultButton(current_step), 0);
}

// Returns 1 for a request dealt with, including one that leads nowhere, and 0 when help could not
// be opened. An index outside the links, such as -1, shows the step itself.
int PageMang::GoToStep(int step, int link_index) {
  if (step < 0 || step >= kStepCount) return 1;
  StepEntry &s = table[static_cast<size_t>(step)];
  const StepLink *link = link_index >= 0 && link_index < kMaxStepLinks ? &s.links[static_cast<size_t>(link_index)]
                                                                       : nullptr;
  // Tested ahead of the range check, which would drop kStepEnd (-1) as it does kStepStay (-99).
  if (link && link->target == kStepEnd) {
    EndDialog(frame, IDOK);
    return 1;
  }
  if (s.kind != kStepPages) return 1;
  const int to = link ? link->target : step;
  if (to < 0 || to >= kStepCount) return 1;
  StepEntry &t = table[static_cast<size_t>(to)];
  switch (t.kind) {
    case kStepPages:
      ShowStep(step, to, link != nullptr);
      return 1;
    case kStepModal: {
      if (!t.main_page) return 1;
      const INT_PTR r = t.main_page->DoModal(frame);
      // Lets the page below tell which modal page was last accepted; a result other than IDOK
      // clears it.
      if (s.main_page) s.main_page->last_ok_page = r == IDOK ? t.main_page : nullptr;
      return 1;
    }
    case kStepQuestion: {
      std::u16string text;
      if (!PageLangText(t.key, &text, 500)) {
        EndDialog(frame, IDCANCEL);
        return 1;
      }
      const int answer = ShowMessageBoxText(text.c_str(), static_cast<UINT>(t.style));
      for (const StepLink &l : t.links) {
        if (l.id == 0) break;
        if (l.id != answer) continue;
        // A confirmed question ends the frame with IDCANCEL, whereas a page's own kStepEnd link
        // ends it with IDOK.
        if (l.target == kStepEnd) EndDialog(frame, IDCANCEL);
        break;
      }
      return 1;
    }
    case kStepHelp:
      return ShowHelp(t);
    default:
      return 1;
  }
}

int PageMang::ShowHelp(const StepEntry &topic) {
  WCHAR system[MAX_PATH] = {};
  if (!GetSystemDirectoryW(system, MAX_PATH)) return 0;
  std::u16string ocx = system;
  if (ocx.empty() || ocx.back() != u'\\') ocx += u'\\';
  ocx += u"HHCtrl.ocx";
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(ocx.c_str(), &handle);
  if (!size) return 0;
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(ocx.c_str(), 0, size, block.data()) ||
      !VerQueryValueW(block.data(), u"\\", reinterpret_cast<void **>(&fixed), &length) || !fixed)
    return 0;
  // Each DWORD packs two parts: 0x0004004A gives 4 and 74, 0x21FE0000 gives 8702 and 0.
  const WORD version[4] = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
  if (!HelpVersionRecentEnough(version)) return 0;
  // Set by a language change, after which an open help window may still show the previous
  // language's file. The wait for it to close lasts about 100 times 100 ms, ten seconds, before
  // DestroyWindow is tried.
  if (help_close) {
    HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
    for (int i = 0; i < 100 && last_help && IsWindow(last_help); ++i) Sleep(100);
    if (last_help && IsWindow(last_help)) DestroyWindow(last_help);
    help_close = 0;
  }
  const std::u16string topic_file = u"mk:@MSITStore:" + help_path;
  last_help = HtmlHelpW(frame, topic_file.c_str(), HH_HELP_CONTEXT, static_cast<DWORD_PTR>(topic.key));
  return 1;
}

int PageMang::OnPageCommand(int id) {
  if (current_step < 0 || current_step >= kStepCount) return 0;
  const StepEntry &s = table[static_cast<size_t>(current_step)];
  // On step 1, id 1025 matches link 4 and so leads to step 33. An id without a link gives 0.
  for (int i = 0; i < kMaxStepLinks && s.links[static_cast<size_t>(i)].id != 0; ++i)
    if (s.links[static_cast<size_t>(i)].id == id) return GoToStep(current_step, i);
  return 0;
}

// The bar decides what cancelling means. PageInstallSetS, for one, forwards 1196, which step 33
// links to question 5.
void PageMang::CancelCurrentStep() {
  if (current_step < 0 || current_step >= kStepCount) return;
  if (PageCore *bar = table[static_cast<size_t>(current_step)].bar_page)
    bar->DoCancel();
  else if (frame)
    EndDialog(frame, IDCANCEL);  // a step without its button bar still lets the user leave
}

// When SetLanguage refuses, nothing is reloaded. Otherwise the step pages, shown or hidden, get
// new texts, and the driver and tool lists are read again from folders asked for after the switch.
int PageMang::ChangeLanguage(LANGID lang) {
  if (!TheSetupMang().SetLanguage(lang)) return 1;
  for (StepEntry &e : table) {
    if (e.index < 0) break;
    if (e.kind != kStepPages) continue;
    if (e.main_page) e.main_page->LoadCtrlTexts();
    if (e.bar_page) e.bar_page->LoadCtrlTexts();
  }
  SetFrameCaption(current_step);
  BuildHelpPath();
  help_close = 1;
  std::u16string title;
  if (PageLangText(269, &title)) TheApp().SetMessageTitle(title.c_str());
  DrvMang &engine = TheDrvMang();
  engine.LoadDriverIni(TheSetupMang().GetDriverDir());
  engine.LoadToolIni(TheSetupMang().GetToolDir());
  return 1;
}

// Undoes the CreatePage calls of InitPages; the page objects themselves are not deleted.
void PageMang::ReleasePages() {
  for (StepEntry &e : table) {
    if (e.index < 0) break;
    if (e.kind != kStepPages) continue;
    if (e.main_page) e.main_page->Destroy();
    if (e.bar_page) e.bar_page->Destroy();
  }
}

void AttachPageMangToFrame() {
  FramePageHooks &hooks = TheFramePageHooks();
  hooks.init_pages = [](HWND f, HWND page, HWND bar) { ThePageMang().InitPages(f, page, bar); };
  hooks.cancel_current_step = [] { ThePageMang().CancelCurrentStep(); };
}
