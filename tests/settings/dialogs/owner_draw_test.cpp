// Owner-drawn bitmap buttons of a real dialog, with the test library's bitmaps in the image library's place,
// written as PNG and compared with ImageMagick's composition of the same bitmaps; owner-drawn list texts; and
// the stamp grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "qv/gdi.h"
#include "qvtest.h"

namespace {

namespace fs = std::filesystem;

// A memory DC with a 24-bit bitmap selected into it, filled white to match the white canvas of the
// expected pictures. The height is negative so that the first row is the top one. The object owns
// both handles.
struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  Surface(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Surface() {
    // The former bitmap goes back first, because a bitmap cannot be deleted while it is selected
    // into a DC.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

std::string Fixture(const char *name) { return std::string(QV_DIALOG_FIXTURES) + "/" + name; }

// ImageMagick's picture of a frame of `image` through `mask` (black: the image shows) on white, at (x, y).
std::string Layer(const std::string &image, const std::string &mask, int frameY, int x, int y) {
  // Cuts one frame of 32 rows out of a strip: a frameY of 32 takes rows 32 to 63. The repage drops
  // the offset left by the crop, which would otherwise shift the placement.
  std::string crop = " -crop 32x32+0+" + std::to_string(frameY) + " +repage";
  // The mask is negated because CopyOpacity takes white as opaque, while in these masks black is
  // where the image shows.
  return " \\( " + image + crop + " \\( " + mask + crop +
         " -negate \\) -alpha off -compose CopyOpacity -composite \\) -compose Over -geometry +" + std::to_string(x) +
         "+" + std::to_string(y) + " -composite";
}

// The tool prints the count of differing pixels on its error stream, so that stream is joined to
// the output. Its exit code is not used, since it is also nonzero when the pictures merely differ.
// Output that does not begin with a number makes stoll throw.
long long DifferentPixels(const fs::path &a, const fs::path &b) {
  std::string out;
  qvtest::run("compare -metric AE " + a.string() + " " + b.string() + " null: 2>&1", &out);
  return std::stoll(out);
}

TEST(BitmapButton, MatchesImageMagicksComposition) {
  ASSERT_NE(ImageLibrary(), nullptr);
  // The drawing functions take their bitmaps from this library, so it is set before the first draw
  // and cleared at the end of the test.
  SetDialogImageLibrary(ImageLibrary());
  for (UINT id : {101, 102, 103, 104}) {
    HBITMAP bitmap = LoadBitmapW(ImageLibrary(), MAKEINTRESOURCEW(id));
    ASSERT_NE(bitmap, nullptr) << id << " " << GetLastError();
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 32);
    DeleteObject(bitmap);
  }
  fs::path dir = qvtest::root();
  // Declared ahead of the dialog, because its callback holds references to them and can still run
  // while the dialog is destroyed.
  int width = 0, height = 0, calls = 0;
  FixtureDialog dialog([&](const DRAWITEMSTRUCT &item) {
    // Only the first call draws and measures; later ones would overwrite the pictures and the
    // sizes used below.
    if (++calls > 1) return;  // the button paints itself again later
    width = item.rcItem.right - item.rcItem.left;
    height = item.rcItem.bottom - item.rcItem.top;
    Surface plain(width, height), overlaid(width, height);
    DRAWITEMSTRUCT copy = item;
    // The rectangle is moved to the origin, because the surfaces are exactly as large as the
    // button.
    copy.rcItem = {0, 0, width, height};
    copy.hDC = plain.dc;
    DrawBitmapButton(&copy, 101, 102, 1, nullptr, 32, 32);
    copy.hDC = overlaid.dc;
    DrawBitmapButton2(&copy, 101, 102, 0, nullptr, 103, 104);
    // An ASSERT in this callback ends only the callback; the test itself goes on after
    // SendMessageW.
    ASSERT_TRUE(qv::gdi::write_png(plain.dc, dir / "plain.png"));
    ASSERT_TRUE(qv::gdi::write_png(overlaid.dc, dir / "overlaid.png"));
    DrawBitmapButton2(&item, 101, 102, 0, u"On the button", 103, 104);  // and on the button itself
  });
  HWND button = dialog.item(1101);
  // The message is built by hand and sent straight to the dialog, so the callback runs before
  // SendMessageW returns and does not depend on when the button paints itself.
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = 1101;
  item.itemAction = ODA_DRAWENTIRE;
  item.hwndItem = button;
  item.hDC = GetDC(button);
  GetClientRect(button, &item.rcItem);
  SendMessageW(dialog.get(), WM_DRAWITEM, 1101, reinterpret_cast<LPARAM>(&item));
  ReleaseDC(button, item.hDC);
  ASSERT_GE(calls, 1);

  // The image starts half a horizontal dialog base unit from the left and is centred in height: a
  // button 50 pixels high gives y = (50 - 32) / 2 = 9.
  int x = LOWORD(GetDialogBaseUnits()) / 2, y = (height - 32) / 2;
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string image = Fixture("image.bmp"), mask = Fixture("mask.bmp");
  // The plain button was drawn with state 1, so its frame starts at row 32. The overlaid one was
  // drawn with 0 and uses row 0, with the overlay put on top at the same place.
  ASSERT_EQ(qvtest::run("convert -size " + size + " xc:white" + Layer(image, mask, 32, x, y) + " " +
                        (dir / "plain_expected.png").string()),
            0);
  ASSERT_EQ(qvtest::run("convert -size " + size + " xc:white" + Layer(image, mask, 0, x, y) +
                        Layer(Fixture("overlay.bmp"), Fixture("overlay_mask.bmp"), 0, x, y) + " " +
                        (dir / "overlaid_expected.png").string()),
            0);
  EXPECT_EQ(DifferentPixels(dir / "plain.png", dir / "plain_expected.png"), 0);
  EXPECT_EQ(DifferentPixels(dir / "overlaid.png", dir / "overlaid_expected.png"), 0);

  // Without the mask the second form draws nothing but the text.
  Surface empty(width, height);
  DRAWITEMSTRUCT copy = item;
  // The DC in item has been released by now, so the copy must get another one before it is used.
  copy.hDC = empty.dc;
  copy.rcItem = {0, 0, width, height};
  DrawBitmapButton2(&copy, 101, 0, 0, nullptr, 103, 104);
  ASSERT_TRUE(qv::gdi::write_png(empty.dc, dir / "empty.png"));
  ASSERT_EQ(qvtest::run("convert -size " + size + " xc:white " + (dir / "white.png").string()), 0);
  EXPECT_EQ(DifferentPixels(dir / "empty.png", dir / "white.png"), 0);
  SetDialogImageLibrary(nullptr);
}

struct TextCall {
  long long x, y;
  COLORREF colour;
  std::u16string text;
};

// Draws one list text on a small surface and reads its position, colour and string back from the
// recorded GDI calls. Recording has to start before the draw. If no text was put out, x stays -1.
TextCall DrawText(UINT iconId, UINT state, const char16_t *text, BOOL *result = nullptr) {
  Surface surface(200, 20);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_COMBOBOX;
  item.hDC = surface.dc;
  item.rcItem = {10, 2, 190, 18};
  item.itemState = state;
  qv::gdi::record_calls(surface.dc, true);
  BOOL drawn = DrawIconText2(&item, iconId, text);
  if (result) *result = drawn;
  TextCall call{-1, -1, 0, u""};
  COLORREF colour = 0;
  for (const auto &c : qv::gdi::recorded_calls(surface.dc)) {
    // Takes the last colour set before the text; once x is filled in, later changes, such as
    // restoring the old colour, no longer count.
    if (c.name == "SetTextColor" && !c.args.empty() && call.x < 0) colour = static_cast<COLORREF>(c.args[0]);
    if (c.name == "TextOutW") call.x = c.args[0], call.y = c.args[1], call.text = c.text, call.colour = colour;
  }
  return call;
}

TEST(DrawIconText, PlacesTheTextAndColoursItByState) {
  TextCall plain = DrawText(0, 0, u"Plain paper");
  // The item starts at x 10, so list text is indented by 20. In the edit field without an icon it
  // is indented by 4, giving 14; with an icon it is back at 30.
  EXPECT_EQ(plain.x, 30);
  EXPECT_EQ(plain.y, 3);
  EXPECT_EQ(plain.text, u"Plain paper");
  EXPECT_EQ(plain.colour, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(DrawText(0, ODS_COMBOBOXEDIT, u"Edit").x, 14);
  TextCall warned = DrawText(32515, ODS_COMBOBOXEDIT | ODS_SELECTED, u"Warned");
  EXPECT_EQ(warned.x, 30);
  EXPECT_EQ(warned.colour, GetSysColor(COLOR_HIGHLIGHTTEXT));
  EXPECT_EQ(DrawText(0, ODS_DISABLED, u"Off").colour, GetSysColor(COLOR_GRAYTEXT));
  BOOL drawn = FALSE;
  // A null text puts out no string, so x keeps its -1, but the call still reports success.
  EXPECT_EQ(DrawText(32515, 0, nullptr, &drawn).x, -1);
  EXPECT_TRUE(drawn);
}

// Collects the tiles that DrawRotatedLabel reports. The function is static to fit a plain
// callback, and the object comes back through the pointer passed along with it.
struct Tiles {
  std::vector<StampTile> origins;
  static void Add(void *self, StampTile t) { static_cast<Tiles *>(self)->origins.push_back(t); }
};

TEST(DrawRotatedLabel, StepsOverTheAreaInRotatedCells) {
  HDC dc = CreateCompatibleDC(nullptr);
  Tiles flat;
  // 100 x 50 text at 96 dpi: cells of 132 x 82 (a sixth of an inch, 16 pixels, each side).
  ASSERT_TRUE(DrawRotatedLabel(dc, 96, 96, {100, 50}, u"DRAFT", 0, 0, 0, 264, 164, Tiles::Add, &flat));
  // The area of 264 x 164 holds exactly two cells of 132 x 82 each way. The text starts 16 pixels
  // inside its cell, so the second column is at 132 + 16 = 148 and the second row at 82 + 16 = 98.
  ASSERT_EQ(flat.origins.size(), 4u);
  EXPECT_EQ(flat.origins[0].x, 16);
  EXPECT_EQ(flat.origins[0].y, 16);
  EXPECT_EQ(flat.origins[1].x, 148);
  EXPECT_EQ(flat.origins[2].y, 98);
  // Angles beyond -180 take the table entry of the same angle: -200 is 160.
  Tiles a, b;
  ASSERT_TRUE(DrawRotatedLabel(dc, 96, 96, {100, 50}, u"DRAFT", -200, 30, 40, 600, 400, Tiles::Add, &a));
  ASSERT_TRUE(DrawRotatedLabel(dc, 96, 96, {100, 50}, u"DRAFT", 160, 30, 40, 600, 400, Tiles::Add, &b));
  // Without this, two empty lists would pass as equal.
  ASSERT_FALSE(a.origins.empty());
  ASSERT_EQ(a.origins.size(), b.origins.size());
  for (std::size_t i = 0; i < a.origins.size(); ++i) {
    EXPECT_EQ(a.origins[i].x, b.origins[i].x);
    EXPECT_EQ(a.origins[i].y, b.origins[i].y);
  }
  Tiles turned, again;
  ASSERT_TRUE(DrawRotatedLabel(dc, 96, 96, {100, 50}, u"DRAFT", 90, 0, 0, 600, 400, Tiles::Add, &turned));
  // 3600 degrees are ten full turns, so the tiling must have as many cells as at 90.
  ASSERT_TRUE(DrawRotatedLabel(dc, 96, 96, {100, 50}, u"DRAFT", 90 + 3600, 0, 0, 600, 400, Tiles::Add, &again));
  EXPECT_EQ(turned.origins.size(), again.origins.size());
  // A quarter turn swaps the cell's sides. A started cell counts: 600 / 82 needs 8 columns and 400
  // / 132 needs 4 rows.
  EXPECT_EQ(turned.origins.size(), 8u * 4u);  // cells of 82 x 132
  // A cell without size ends the tiling.
  EXPECT_FALSE(DrawRotatedLabel(dc, 0, 0, {0, 0}, u"X", 0, 0, 0, 1000, 1000));
  // An area without width is refused just like a cell without size, and so is a null DC for the
  // text alone.
  EXPECT_FALSE(DrawRotatedLabel(dc, 96, 96, {100, 50}, u"DRAFT", 0, 0, 0, 0, 1000));
  EXPECT_FALSE(DrawLabelText(nullptr, 0, 0, {1, 1}, u"X"));
  EXPECT_TRUE(DrawLabelText(dc, 0, 0, {1, 1}, u"Stamp"));
  DeleteDC(dc);
}

}  // namespace
