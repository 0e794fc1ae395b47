// Resources compiled by windres from fixtures.rc and embedded in this test program (module handle NULL).
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixture_ids.h"
#include "qv/gdi.h"
#include "qv/paths.h"
#include "qv/ui_test.h"

namespace {

std::u16string str(const WCHAR *p, size_t n) { return std::u16string(p, n); }

TEST(Resources, FindsEachTypeByIdAndByName) {
  struct Case {
    LPCWSTR type;
    LPCWSTR name;
    DWORD min_size;
  };
  const Case cases[] = {
      {RT_DIALOG, MAKEINTRESOURCEW(IDD_OPTIONS), 26},
      {RT_DIALOG, u"#102", 18},  // "#n" names the id n
      {RT_MENU, MAKEINTRESOURCEW(IDM_CONTEXT), 8},
      {RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_PRINTER), 6 + 2 * 14},
      {RT_ICON, MAKEINTRESOURCEW(1), 40},
      {RT_GROUP_CURSOR, MAKEINTRESOURCEW(IDC_HANDCUR), 6 + 14},
      {RT_BITMAP, MAKEINTRESOURCEW(IDB_SWATCH), 40 + 16},
      {MAKEINTRESOURCEW(258), MAKEINTRESOURCEW(IDR_GLYPHS), 32},
      {u"GLYPHSET", MAKEINTRESOURCEW(1), 32},
      {u"glyphset", MAKEINTRESOURCEW(1), 32},  // names are compared without case
      {RT_RCDATA, u"model", 6},
      {RT_VERSION, MAKEINTRESOURCEW(1), 92},
  };
  for (const Case &c : cases) {
    HRSRC r = FindResourceW(nullptr, c.name, c.type);
    ASSERT_NE(r, nullptr) << "type " << reinterpret_cast<uintptr_t>(c.type);
    HGLOBAL g = LoadResource(nullptr, r);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(LockResource(g), nullptr);
    EXPECT_GE(SizeofResource(nullptr, r), c.min_size);
    EXPECT_FALSE(FreeResource(g));
  }
}

TEST(Resources, CustomDataIsTheFileAsItStands) {
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_GLYPHS), MAKEINTRESOURCEW(258));
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(SizeofResource(nullptr, r), 32u);
  auto *p = static_cast<const BYTE *>(LockResource(LoadResource(nullptr, r)));
  for (int i = 0; i < 32; ++i) ASSERT_EQ(p[i], i) << "offset " << i;
  HRSRC a = FindResourceA(nullptr, "MODEL", MAKEINTRESOURCEA(10));
  ASSERT_NE(a, nullptr);
  auto *m = static_cast<const BYTE *>(LockResource(LoadResource(nullptr, a)));
  EXPECT_EQ(m[0], 1);  // RCDATA numbers are WORDs: 1, 0, 2, 0, 3, 0
  EXPECT_EQ(m[2], 2);
}

TEST(Resources, MissingTypeAndNameSetDistinctErrors) {
  SetLastError(0);
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(259)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(999), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceExW(nullptr, RT_DIALOG, MAKEINTRESOURCEW(IDD_OPTIONS), MAKELANGID(LANG_GERMAN, 1)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_LANG_NOT_FOUND));
}

TEST(Resources, LanguageChoice) {
  // String block 1 exists in en-US and fr-FR; the user's language (en-US) wins unless one is asked for.
  HRSRC fr = FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(1), MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT));
  HRSRC fr_any = FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(1), MAKELANGID(LANG_FRENCH, 2));
  HRSRC en = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_STRING);
  ASSERT_NE(fr, nullptr);
  ASSERT_NE(en, nullptr);
  EXPECT_NE(fr, en);
  EXPECT_EQ(fr_any, nullptr);  // no neutral French block to fall back on
  auto *p = static_cast<const WCHAR *>(LockResource(LoadResource(nullptr, fr)));
  EXPECT_EQ(str(p + 2, p[1]), u"Options de l'imprimante");  // entry 0 empty, entry 1 is id 1
}

TEST(Resources, LoadStringForms) {
  WCHAR buf[64];
  EXPECT_EQ(LoadStringW(nullptr, IDS_TITLE, buf, 64), 15);
  EXPECT_EQ(std::u16string(buf), u"Printer options");
  EXPECT_EQ(LoadStringW(nullptr, IDS_SECOND_BLOCK, buf, 64), 12);
  EXPECT_EQ(std::u16string(buf), u"Second block");
  // Truncated to the buffer, always terminated.
  EXPECT_EQ(LoadStringW(nullptr, IDS_LONG, buf, 8), 7);
  EXPECT_EQ(std::u16string(buf), u"A strin");
  // cchBufferMax 0: a read-only pointer into the resource, not terminated, and the length.
  const WCHAR *direct = nullptr;
  EXPECT_EQ(LoadStringW(nullptr, IDS_TITLE, reinterpret_cast<LPWSTR>(&direct), 0), 15);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(str(direct, 15), u"Printer options");
  // Empty slot and missing block.
  buf[0] = u'x';
  EXPECT_EQ(LoadStringW(nullptr, IDS_EMPTY, buf, 64), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(LoadStringW(nullptr, 5000, buf, 64), 0);
  char a[8];
  EXPECT_EQ(LoadStringA(nullptr, IDS_TITLE, a, 8), 7);
  EXPECT_STREQ(a, "Printer");
}

TEST(Resources, VersionBlockQueries) {
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_VERSION);
  ASSERT_NE(r, nullptr);
  const void *block = LockResource(LoadResource(nullptr, r));
  void *p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block, u"\\", &p, &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  auto *ffi = static_cast<VS_FIXEDFILEINFO *>(p);
  EXPECT_EQ(ffi->dwSignature, DWORD(VS_FFI_SIGNATURE));
  EXPECT_EQ(ffi->dwFileVersionMS, DWORD(MAKELONG(74, 4)));
  EXPECT_EQ(ffi->dwFileVersionLS, DWORD(MAKELONG(0, 8702)));
  ASSERT_TRUE(VerQueryValueW(block, u"\\StringFileInfo\\040904b0\\FileVersion", &p, &len));
  EXPECT_EQ(std::u16string(static_cast<WCHAR *>(p)), u"4.74.8702.0");
  EXPECT_EQ(len, 12u);  // characters, with the terminator
  ASSERT_TRUE(VerQueryValueW(block, u"\\VarFileInfo\\Translation", &p, &len));
  ASSERT_EQ(len, 4u);
  EXPECT_EQ(static_cast<WORD *>(p)[0], 0x409);
  EXPECT_EQ(static_cast<WORD *>(p)[1], 1200);
  EXPECT_FALSE(VerQueryValueW(block, u"\\StringFileInfo\\040904b0\\Missing", &p, &len));
}

TEST(Resources, IconsAndCursors) {
  struct System {
    LPCWSTR id;
    bool icon;
  };
  for (System s : {System{IDI_WARNING, true}, System{IDI_INFORMATION, true}, System{IDI_APPLICATION, true},
                   System{IDI_ERROR, true}, System{IDC_ARROW, false}, System{IDC_WAIT, false}}) {
    HICON h = s.icon ? LoadIconW(nullptr, s.id) : LoadCursorW(nullptr, s.id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h, s.icon ? LoadIconW(nullptr, s.id) : LoadCursorW(nullptr, s.id));  // shared
  }
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  HMODULE self = GetModuleHandleW(nullptr);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_PRINTER)), nullptr);  // NULL: system icons only
  HICON printer = LoadIconW(self, MAKEINTRESOURCEW(IDI_PRINTER));
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(printer, &ii));
  EXPECT_EQ(ii.xHotspot, 16u);  // the 32x32 image, the system icon size
  HANDLE small = LoadImageW(self, MAKEINTRESOURCEW(IDI_PRINTER), IMAGE_ICON, 16, 16, 0);
  ASSERT_TRUE(GetIconInfo(static_cast<HICON>(small), &ii));
  EXPECT_EQ(ii.xHotspot, 8u);
  EXPECT_TRUE(DestroyIcon(static_cast<HICON>(small)));
  HCURSOR hand = LoadCursorW(self, MAKEINTRESOURCEW(IDC_HANDCUR));
  ASSERT_TRUE(GetIconInfo(hand, &ii));
  EXPECT_FALSE(ii.fIcon);
  EXPECT_EQ(ii.xHotspot, 3u);
  EXPECT_EQ(ii.yHotspot, 5u);
}

// A 32x32 DIB in a memory DC, filled with a colour no icon uses, to draw icons on and read back.
class IconCanvas {
 public:
  static constexpr COLORREF kBack = RGB(1, 2, 3);
  IconCanvas() {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    target_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc_, target_);
    back_ = CreateSolidBrush(kBack);
    Clear();
  }
  ~IconCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(target_);
    DeleteObject(back_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  void Clear() {
    RECT all{0, 0, 32, 32};
    FillRect(dc_, &all, back_);
  }
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> out;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) out.push_back(GetPixel(dc_, x, y));
    return out;
  }

 private:
  HDC dc_;
  HBITMAP target_;
  HGDIOBJ old_;
  HBRUSH back_;
};

// A resource icon goes into an image list like a made one: its bitmaps come from its image.
TEST(Resources, IconsGiveTheirBitmaps) {
  HICON printer = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PRINTER));
  ASSERT_TRUE(printer);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(printer, &ii));
  ASSERT_TRUE(ii.hbmMask);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(ii.hbmMask, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 32);
  DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  IconCanvas canvas;
  HIMAGELIST il = ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 1, 1);
  EXPECT_EQ(ImageList_ReplaceIcon(il, -1, printer), 0);
  EXPECT_TRUE(ImageList_Draw(il, 0, canvas.dc(), 0, 0, ILD_TRANSPARENT));
  std::vector<COLORREF> listed = canvas.Pixels();
  canvas.Clear();
  EXPECT_TRUE(DrawIconEx(canvas.dc(), 0, 0, printer, 32, 32, 0, nullptr, DI_NORMAL));
  std::vector<COLORREF> drawn = canvas.Pixels();
  EXPECT_EQ(listed, drawn);  // the list holds the icon's own picture
  EXPECT_NE(std::count(drawn.begin(), drawn.end(), RGB(0, 0, 0)), 0);
  ImageList_Destroy(il);
}

// The system icons have pictures of their own: a warning shows on a page or in a list like a module's icon.
TEST(Resources, SystemIconsHavePictures) {
  struct Case {
    LPCWSTR id;
    COLORREF centre_ring;  // the colour that fills most of the icon
  };
  const Case cases[] = {{IDI_WARNING, RGB(250, 204, 24)}, {IDI_ERROR, RGB(204, 32, 32)},
                        {IDI_INFORMATION, RGB(32, 96, 200)}, {IDI_QUESTION, RGB(32, 96, 200)},
                        {IDI_APPLICATION, RGB(255, 255, 255)}};
  IconCanvas canvas;
  for (const Case &c : cases) {
    SCOPED_TRACE(reinterpret_cast<ULONG_PTR>(c.id));
    HICON icon = LoadIconW(nullptr, c.id);
    ASSERT_TRUE(icon);
    canvas.Clear();
    ASSERT_TRUE(DrawIconEx(canvas.dc(), 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL));
    std::vector<COLORREF> drawn = canvas.Pixels();
    EXPECT_EQ(drawn[0], IconCanvas::kBack);  // the corners stay transparent
    EXPECT_GT(std::count(drawn.begin(), drawn.end(), c.centre_ring), 200);
    if (const char *dir = std::getenv("QV_ICON_PNG_DIR"))
      qv::gdi::write_png(canvas.dc(), std::string(dir) + "/icon" + std::to_string(reinterpret_cast<ULONG_PTR>(c.id)) + ".png");
    // an image list takes the system icon as it takes a module's
    HIMAGELIST il = ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 1, 1);
    EXPECT_EQ(ImageList_AddIcon(il, icon), 0);
    canvas.Clear();
    EXPECT_TRUE(ImageList_Draw(il, 0, canvas.dc(), 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(canvas.Pixels(), drawn);
    ImageList_Destroy(il);
  }
}

TEST(Resources, MenuFromResource) {
  qv::ui_test::reset();
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_CONTEXT));
  ASSERT_NE(bar, nullptr);
  HMENU popup = GetSubMenu(bar, 0);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(GetMenuItemCount(popup), 4);
  EXPECT_EQ(GetMenuItemID(popup, 0), UINT(IDM_PROPERTIES));
  EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_TRUE(GetMenuState(popup, IDM_DELETE, MF_BYCOMMAND) & MF_GRAYED);
  WCHAR text[32];
  EXPECT_EQ(GetMenuStringW(popup, IDM_REFRESH, text, 32, MF_BYCOMMAND), 8);
  EXPECT_EQ(std::u16string(text), u"&Refresh");

  // A grayed item cannot be chosen; enabling it makes it choosable.
  std::string failure;
  qv::ui_test::on_failure([&](const std::string &m) { failure = m; });
  qv::ui_test::answer_popup_menu(IDM_DELETE);
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_NE(failure.find("no enabled command"), std::string::npos);
  EXPECT_EQ(EnableMenuItem(popup, IDM_DELETE, MF_ENABLED), MF_GRAYED);
  qv::ui_test::answer_popup_menu(IDM_DELETE);
  EXPECT_EQ(TrackPopupMenuEx(popup, TPM_RETURNCMD, 0, 0, nullptr, nullptr), IDM_DELETE);
  EXPECT_TRUE(RemoveMenu(popup, IDM_REFRESH, MF_BYCOMMAND));
  EXPECT_TRUE(ModifyMenuW(popup, 0, MF_BYPOSITION | MF_STRING, IDM_PROPERTIES, u"P&roperties..."));
  EXPECT_EQ(GetMenuItemCount(popup), 3);
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(popup));
}

// A module's own resources: found through a handle inside it, never through another module's handle.
TEST(Resources, ModuleHandlesSelectTheirOwnResources) {
  std::u16string path = qv::windows_path(QV_FIXTURE_MODULE);
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  // An address inside the module names it too.
  void *lib = dlopen(QV_FIXTURE_MODULE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto inside = reinterpret_cast<HMODULE>(dlsym(lib, "qv_fixture_marker"));
  EXPECT_EQ(FindResourceW(inside, MAKEINTRESOURCEW(1), RT_STRING), FindResourceW(module, MAKEINTRESOURCEW(1), RT_STRING));
  WCHAR buf[64];
  EXPECT_EQ(LoadStringW(module, 1, buf, 64), 15);
  EXPECT_EQ(std::u16string(buf), u"From the module");
  EXPECT_EQ(LoadStringW(nullptr, 1, buf, 64), 15);
  EXPECT_EQ(std::u16string(buf), u"Printer options");  // the program's, not the module's
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 1, buf, 64), 15);
  EXPECT_EQ(std::u16string(buf), u"Printer options");
  EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(IDD_OPTIONS), RT_DIALOG), nullptr);

  DWORD handle = 7;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  void *p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), u"\\", &p, &len));
  EXPECT_EQ(static_cast<VS_FIXEDFILEINFO *>(p)->dwFileVersionMS, DWORD(MAKELONG(2, 1)));
  EXPECT_EQ(static_cast<VS_FIXEDFILEINFO *>(p)->dwFileSubtype, DWORD(VFT2_DRV_PRINTER));
  ASSERT_TRUE(VerQueryValueW(info.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &p, &len));
  EXPECT_EQ(std::u16string(static_cast<WCHAR *>(p)), u"1.2.3.4");
  EXPECT_EQ(GetFileVersionInfoSizeW(u"Z:\\no\\such\\file.dll", nullptr), 0u);
  dlclose(lib);
  EXPECT_TRUE(FreeLibrary(module));
}

// A shared icon lasts as long as its module. The loader's handle is the address of its record, which a library
// loaded later may be given again: an icon kept past FreeLibrary would be handed to that library, drawn from
// bytes of a mapping that is gone. The file stays mapped here (its own dlopen), so a kept icon would still read.
TEST(Resources, SharedIconsGoWithTheirModule) {
  const std::u16string path = qv::windows_path(QV_FIXTURE_MODULE);
  void *mapped = dlopen(QV_FIXTURE_MODULE, RTLD_NOW);
  ASSERT_NE(mapped, nullptr);
  IconCanvas canvas;
  auto draw = [&](HICON icon) {
    canvas.Clear();
    const bool drawn = DrawIconEx(canvas.dc(), 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
    return drawn ? canvas.Pixels() : std::vector<COLORREF>{};
  };
  auto load = [](HMODULE module) {
    return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, LR_SHARED));
  };
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  const HICON shared = load(module);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(load(module), shared);
  const std::vector<COLORREF> picture = draw(shared);
  ASSERT_FALSE(picture.empty());
  EXPECT_NE(std::count(picture.begin(), picture.end(), IconCanvas::kBack), 32 * 32);
  ASSERT_TRUE(FreeLibrary(module));

  ICONINFO ii{};
  EXPECT_FALSE(GetIconInfo(shared, &ii)) << "the icon went with its module";
  EXPECT_TRUE(draw(shared).empty());
  module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(draw(load(module)), picture) << "loaded again from the module as it is now";
  EXPECT_TRUE(FreeLibrary(module));
  dlclose(mapped);
}

}  // namespace

namespace {

// The running program's path reads the version block the program itself carries (fixtures.rc: 4.74.8702.0).
TEST(Resources, VersionOfTheRunningProgramFromItsOwnResources) {
  WCHAR program[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  const DWORD size = GetFileVersionInfoSizeW(program, nullptr);
  ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(program, 0, size, info.data()));
  void *p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), u"\\", &p, &len));
  EXPECT_EQ(static_cast<VS_FIXEDFILEINFO *>(p)->dwFileVersionMS, DWORD(MAKELONG(74, 4)));
  EXPECT_EQ(static_cast<VS_FIXEDFILEINFO *>(p)->dwFileVersionLS, DWORD(MAKELONG(0, 8702)));
}

}  // namespace

namespace {

// Bitmaps, icons and window DCs come to life through the GDI engine: what they draw is in real pixels.
TEST(ResourcesWithGdi, BitmapsIconsAndWindowDcsDrawPixels) {
  HMODULE self = GetModuleHandleW(nullptr);
  HBITMAP swatch = LoadBitmapW(self, MAKEINTRESOURCEW(IDB_SWATCH));
  ASSERT_NE(swatch, nullptr) << GetLastError();
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(swatch, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 2);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, swatch);
  EXPECT_EQ(GetPixel(mem, 0, 1), RGB(200, 0, 0));  // the file's first (bottom) row starts red

  HDC screen = GetDC(nullptr);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 32, 32);
  ReleaseDC(nullptr, screen);
  SelectObject(mem, canvas);
  HICON printer = LoadIconW(self, MAKEINTRESOURCEW(IDI_PRINTER));
  EXPECT_TRUE(DrawIconEx(mem, 0, 0, printer, 32, 32, 0, nullptr, DI_NORMAL));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(canvas);
  DeleteObject(swatch);

  HWND w = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  HDC dc = GetDC(w);
  RECT r{0, 0, 40, 20};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &r, blue);
  EXPECT_EQ(GetPixel(dc, 39, 19), RGB(0, 0, 255));
  EXPECT_EQ(ReleaseDC(w, dc), 1);
  dc = GetDC(w);  // the window keeps its pixels between DCs
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 255));
  ReleaseDC(w, dc);
  DeleteObject(blue);
  DestroyWindow(w);
}

// A recorded blit names the resource its source bitmap was loaded from, so a drawing can be checked picture by
// picture; a bitmap made in memory, or no source at all, names none.
TEST(ResourcesWithGdi, RecordedBlitsNameTheSourceBitmapsResource) {
  HMODULE self = GetModuleHandleW(nullptr);
  HBITMAP swatch = LoadBitmapW(self, MAKEINTRESOURCEW(IDB_SWATCH));
  HANDLE again = LoadImageW(self, MAKEINTRESOURCEW(IDB_SWATCH), IMAGE_BITMAP, 0, 0, 0);
  ASSERT_NE(swatch, nullptr);
  ASSERT_NE(again, nullptr);
  HDC screen = GetDC(nullptr);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 16, 16), plain = CreateCompatibleBitmap(screen, 4, 2);
  ReleaseDC(nullptr, screen);
  HDC target = CreateCompatibleDC(nullptr), source = CreateCompatibleDC(nullptr);
  HGDIOBJ oldTarget = SelectObject(target, canvas), oldSource = SelectObject(source, swatch);
  ASSERT_TRUE(qv::gdi::record_calls(target, true));
  EXPECT_TRUE(BitBlt(target, 1, 2, 4, 2, source, 0, 0, SRCCOPY));
  EXPECT_TRUE(StretchBlt(target, 3, 4, 8, 4, source, 0, 1, 4, 1, SRCAND));
  SelectObject(source, again);
  EXPECT_TRUE(StretchBlt(target, 0, 0, 4, 2, source, 0, 0, 4, 2, SRCINVERT));
  SelectObject(source, plain);
  EXPECT_TRUE(BitBlt(target, 0, 0, 4, 2, source, 0, 0, SRCCOPY));
  EXPECT_TRUE(PatBlt(target, 0, 0, 4, 2, BLACKNESS));
  const auto calls = qv::gdi::recorded_calls(target);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].name, "BitBlt");
  EXPECT_EQ(calls[0].source, uintptr_t(IDB_SWATCH));
  EXPECT_EQ(calls[1].name, "StretchBlt");
  EXPECT_EQ(calls[1].args, (std::vector<long long>{3, 4, 8, 4, 0, 1, 4, 1, SRCAND}));
  EXPECT_EQ(calls[1].source, uintptr_t(IDB_SWATCH));
  EXPECT_EQ(calls[2].source, uintptr_t(IDB_SWATCH));
  EXPECT_EQ(calls[3].source, 0u);
  EXPECT_EQ(calls[4].name, "PatBlt");
  EXPECT_EQ(calls[4].source, 0u);
  SelectObject(source, oldSource);
  SelectObject(target, oldTarget);
  DeleteDC(source);
  DeleteDC(target);
  for (HGDIOBJ o : {HGDIOBJ(canvas), HGDIOBJ(plain), HGDIOBJ(swatch), HGDIOBJ(again)}) DeleteObject(o);
}

}  // namespace
