// The base of every wizard page: texts and tooltips from the current language by a per-page table, fixed
// pixel layouts by a per-page table, the link to the page manager that every button press goes through, the
// frame's header title, and the digits-only filter of the address boxes.
#pragma once
#include "windows.h"
#include "wizard/wiz_dialog.h"

class PageMang;

// {control id, Lang.ini text key, tooltip key, flag}: flag 0 fills from Lang.ini, anything else leaves the
// control to the page. Ends at control id 0 ({0, 302, 302, -1}). A modal page's first row (id 101) is its caption.
struct CtrlTextRow {
  int id;
  int text_key;
  int tip_key;
  int flag;
};
constexpr int kNoKey = 302;  // a row's "no text" key
constexpr int kCaptionRowId = 101;

// {control id, mode, x, y, width, height} in units of 14 pixels; mode 0 moves and sizes, 1 moves and sets the
// width (the height stays). Ends at mode -1.
struct CtrlLayoutRow {
  int id;
  int mode;
  double x, y, width, height;
};

// StepKind of the link: 0 step page, 1 modal page; -99 while not linked.
constexpr int kLinkStep = 0, kLinkModal = 1, kNotLinked = -99;

// The setup font: the system message font with its point size in lfHeight; 0 there means none.
LOGFONTW &TheSetupFont();

class PageCore : public wiz::Dialog {
 public:
  PageCore() = default;
  ~PageCore() override;

  virtual void UpdateCtrlStates() {}
  virtual UINT GetIDD() const = 0;
  virtual const CtrlTextRow *GetCtrlTextTable() const = 0;
  virtual void LoadLangTexts() {}
  // Creates the page as a modeless child in `rect` (frame client coordinates); FALSE when it cannot be.
  virtual BOOL CreatePage(HWND parent, const RECT &rect);
  virtual void DoCancel() {}

  // Runs the page modally from its template: the dialog's result, -1 when the template is missing.
  INT_PTR DoModal(HWND owner);
  void SetPageLink(PageMang *manager, int kind) {
    page_mang = manager;
    link_kind = kind;
  }
  // Hands a control id (or a pseudo id) to the page manager: its answer, 0 without a manager.
  int NotifyMang(int id);
  void LoadCtrlTexts();
  void ApplyCtrlLayout(const CtrlLayoutRow *table);
  void SetHeaderStepText(int key);
  // Registers the ids (ending with 0) with the frame for this page's BN_CLICKED: the number of ids.
  int SubscribeButtons(const int *ids);
  void FilterDigitEdit(int id);
  static int IsRtlLanguage();

  HWND tool_tip = nullptr;
  int link_kind = kNotLinked;
  RECT page_rect{};
  PageMang *page_mang = nullptr;
  PageCore *partner_page = nullptr;
  PageCore *last_ok_page = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { DoCancel(); }
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;
};

// A Lang.ini text of the current language: 1 when found (out holds it, at most size - 1 characters).
int PageLangText(int key, std::u16string *out, DWORD size = 1024);
