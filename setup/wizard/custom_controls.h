// The wizard's own controls, bound to dialog controls by subclassing: the banner and side picture with its
// bitmap, the text with bold runs that wraps words, the edit with a placeholder, and the read-only text box
// that looks editable; and the UTF-16 text files the licence and readme pages show.
#pragma once
#include <string>
#include <vector>

#include "windows.h"

namespace wiz {

// A window procedure of its own over a dialog's control; the dialog hands it the messages it reflects
// (WM_CTLCOLOR*, WM_COMMAND notifications, palette messages).
class Control {
 public:
  Control() = default;
  virtual ~Control();
  Control(const Control &) = delete;
  Control &operator=(const Control &) = delete;

  bool Subclass(HWND dialog, int id);
  void Unsubclass();
  HWND hwnd() const { return hwnd_; }
  static Control *FromHandle(HWND window);
  // A message the parent reflected: true with the answer when handled (a notification also goes on to the
  // parent unless the control keeps it).
  virtual bool OnReflect(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);

 protected:
  virtual void OnSubclassed() {}
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Default(UINT message, WPARAM wparam, LPARAM lparam);
  HWND hwnd_ = nullptr;

 private:
  static LRESULT CALLBACK Thunk(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  WNDPROC old_ = nullptr;
};

// A device-independent bitmap as a "BM" file holds it: the information block (header and colour table) and the
// bits, both checked against each other before anything is drawn.
class CDib {
 public:
  CDib() = default;
  ~CDib();
  CDib(const CDib &) = delete;
  CDib &operator=(const CDib &) = delete;

  bool ReadFile(LPCWSTR path);
  bool ReadResource(HINSTANCE module, UINT id);
  // The bytes of a whole "BM" file; false (and nothing kept) when they do not form one.
  bool ReadBytes(const BYTE *data, size_t size);
  void Clear();
  bool Empty() const { return bits_.empty(); }
  LONG Width() const;
  LONG Height() const;
  int Colors() const;
  HPALETTE Palette() const { return palette_; }
  // Draws the source rectangle (measured from the top of the image) into the destination rectangle.
  void Draw(HDC dc, const RECT &destination, const RECT &source) const;

 private:
  void MakePalette();
  std::vector<BYTE> info_, bits_;
  HPALETTE palette_ = nullptr;
};

// The banner and the side picture: a bitmap from a file or the program's "DIB" resources, and on the banner the
// title and step texts drawn over it.
class CStaticBmp : public Control {
 public:
  CStaticBmp();
  bool OnReflect(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result) override;
  static UINT HeaderTextMessage();

  int resource_id = 0;
  std::u16string file_path;
  RECT fallback{};
  CDib dib;
  std::u16string step_text, title_text;
  int mirror = 0;
  COLORREF title_color = 0xFFFFFF;

 protected:
  void OnSubclassed() override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void Paint(HDC dc);
  void PaintHeader(HDC dc);
};

// Static text with "<B>" marks toggling bold runs, CR and LF line breaks and word wrapping.
class stcTextC : public Control {
 public:
  ~stcTextC() override;
  COLORREF text_color = CLR_INVALID, back_color = CLR_INVALID, bold_color = CLR_INVALID;
  // Where the runs went on the last paint: {x, y, text, bold}; tests read it.
  struct Run {
    int x, y;
    std::u16string text;
    bool bold;
  };
  const std::vector<Run> &LastRuns() const { return runs_; }

 protected:
  void OnSubclassed() override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void Paint(HDC dc);
  void Flush(HDC dc);
  HFONT normal_ = nullptr, bold_ = nullptr;
  int bold_height_ = 0, line_step_ = 0, x_ = 0, y_ = 0;
  bool in_bold_ = false;
  std::u16string pending_;
  std::vector<Run> runs_;
};

// An edit box that shows a placeholder while it holds nothing of the user's.
class CCommentEdit : public Control {
 public:
  void SetPlaceholder(const std::u16string &text);
  int IsBlank() const { return empty_; }
  bool OnReflect(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result) override;

 protected:
  void OnSubclassed() override;

 private:
  void ShowPlaceholder();
  int empty_ = 1;
  bool focused_ = false;
  int writing_ = 0;
  std::u16string placeholder_ = u"** Comment Not Set **";
};

// A read-only multi-line box drawn like an editable one, its text never shown selected.
class CWhiteEdit : public Control {
 public:
  CWhiteEdit();
  ~CWhiteEdit() override;
  bool OnReflect(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  COLORREF color_;
  HBRUSH brush_;
};

// A UTF-16 little-endian text file (a leading U+FEFF skipped, an odd last byte dropped). False when it does
// not open or is larger than the pages show (kMaxShownText bytes).
constexpr size_t kMaxShownText = 4u << 20;
bool LoadUtf16TextFile(const std::u16string &path, std::u16string *text);
std::u16string Utf16TextOfBytes(const BYTE *data, size_t size);

}  // namespace wiz
