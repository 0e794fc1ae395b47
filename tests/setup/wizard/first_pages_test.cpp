// The wizard's own controls and its first pages: banner bitmaps drawn as ImageMagick draws them and the ones
// refused, the bold-run text, the placeholder edit, the licence list and the readme choice, and a walk through
// licence, readme and setup menu in English, Japanese and Arabic with every page written as PNG.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "../../support/peers/http_peer.h"
#include "engine/drv_mang.h"
#include "engine/setup_mang.h"
#include "engine/unf_mang.h"
#include "qv/gdi.h"
#include "qv/window_capture.h"
#include "wizard/custom_controls.h"
#include "wizard/first_pages.h"
#include "wizard/page_core.h"
#include "wizard/page_mang.h"
#include "wizard/progress_pages.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"
#include "wizard_fixture.h"

namespace {

namespace fs = std::filesystem;

// UTF-16LE bytes of a text (with the byte-order mark when asked).
std::string Utf16(const std::u16string &text, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t c : text) {
    // Low byte first, whatever order the machine itself uses: U+30BD goes out as BD 30. The shift
    // leaves no more than eight bits of a char16_t, so the second cast loses nothing.
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// Draws the bitmap into a 24-bit memory bitmap of its size and writes it as PNG.
bool DrawToPng(const wiz::CDib &dib, const fs::path &png) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  // The negative height makes the section top-down, with its first row at the top. Using 24 bits
  // keeps the drawn colours independent of the screen's own depth.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), dib.Width(), -dib.Height(), 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, target);
  // The same rectangle serves as source and target, so nothing is stretched and the result can be
  // compared pixel by pixel.
  const RECT all{0, 0, dib.Width(), dib.Height()};
  dib.Draw(dc, all, all);
  // The picture is written while the bitmap is still selected, since the function reads it through
  // the device context. Only afterwards is the old bitmap put back: GDI does not delete a bitmap
  // that is still selected into a context.
  const bool written = qv::gdi::write_png(dc, png);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return written;
}

// A bottom-up BMP file of the depth: a pattern of colour-table entries (or, at 24 bits, their colours).
std::string PatternBmp(int width, int height, int bits) {
  // The table is full at each indexed depth: 2, 16 or 256 entries. At 24 bits there is none and
  // the pixels carry their colours themselves.
  const int colors = bits <= 8 ? (1 << bits) : 0;
  auto colour = [](int index) -> uint32_t {
    // The multipliers are odd, so each channel runs through all 256 values without repeating and
    // two different indexes never share a colour. A wrongly read index therefore shows as a wrong
    // pixel. Index 1 gives 0x358977, which the little-endian write stores as 77 89 35 00: blue,
    // green, red and the unused byte.
    return static_cast<uint32_t>(((index * 53) & 0xFF) << 16 | ((index * 97 + 40) & 0xFF) << 8 | ((index * 29 + 90) & 0xFF));
  };
  // The pattern changes along both axes and is not symmetrical, so flipped, shifted or swapped
  // rows show up. Pixel (5, 1) gives 1 + 2 + 0 = 3, which at 1 bit wraps to 1. For 61 x 27 pixels
  // the sum cannot pass 20 + 52 + 4 = 76, so at 8 and 24 bits it never wraps.
  auto index_at = [&](int x, int y) { return (x / 3 + y * 2 + (x * y) % 5) % (colors ? colors : 256); };
  // Rows of a BMP are padded to whole 32-bit words. For 61 pixels this gives 8 bytes at 1 bit, 32
  // at 4 bits, 64 at 8 bits, and 184 at 24 bits, where the pixels alone take 183.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // The 14-byte file header and the 40-byte info header make 54, then come four bytes for each
  // colour: the pixels start at 62 for 1 bit and at 1078 for 8 bits.
  const size_t offset = 54 + static_cast<size_t>(colors) * 4;
  // Everything starts as zero, and the code below relies on it: the compression field stays 0
  // (uncompressed), the row padding is clean, and the packed pixels can be merged in with OR.
  std::string b(offset + stride * height, '\0');
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, static_cast<uint32_t>(offset), 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, static_cast<uint32_t>(bits), 2);
  put(46, static_cast<uint32_t>(colors), 4);
  for (int i = 0; i < colors; ++i) put(54 + 4 * i, colour(i), 4);
  for (int y = 0; y < height; ++y) {
    // The file stores its bottom row first, so y = 0 lands in the last stored row: with 27 rows it
    // starts 26 strides after the pixel offset.
    const size_t row = offset + stride * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const int v = index_at(x, y);
      if (bits == 24) {
        put(row + 3 * x, colour(v), 3);
      } else {
        const size_t bit = static_cast<size_t>(x) * bits;
        // The leftmost pixel of a byte sits in its highest bits. At 4 bits x = 0 shifts by 4 and x
        // = 1 by 0; at 1 bit x = 10 falls into byte 1 with a shift of 5. At 8 bits the shift is
        // always 0.
        const int shift = 8 - bits - static_cast<int>(bit % 8);
        // Several pixels can share the byte, so the new one is merged with those already there.
        // Each pixel is written once into zeroed bits, which is why OR is enough.
        b[row + bit / 8] = static_cast<char>(static_cast<unsigned char>(b[row + bit / 8]) | (v << shift));
      }
    }
  }
  return b;
}

// The width of 61 leaves padding at the end of the row at each of the four depths, so a reader
// that takes the packed row length for the stride gets a slanted picture and differs from the
// reference.
TEST(CDib, BannersOfEveryDepthMatchImageMagick) {
  const fs::path dir = qvtest::root() / "dib";
  fs::create_directories(dir);
  const int depths[] = {1, 4, 8, 24};
  for (int bits : depths)
    std::ofstream(dir / ("depth" + std::to_string(bits) + ".bmp"), std::ios::binary) << PatternBmp(61, 27, bits);
  // ImageMagick's own rendering of each file, in one run.
  ASSERT_EQ(qvtest::run("cd " + dir.string() + " && mogrify -format png *.bmp"), 0);
  for (int bits : depths) {
    SCOPED_TRACE(bits);
    const std::string name = "depth" + std::to_string(bits);
    wiz::CDib dib;
    // CDib takes a Windows path, while the shell tools in this test work on the host's path of the
    // same file; the two forms are not interchangeable.
    ASSERT_TRUE(dib.ReadFile(qv::windows_path((dir / (name + ".bmp")).string()).c_str()));
    EXPECT_EQ(dib.Width(), 61);
    EXPECT_EQ(dib.Height(), 27);
    if (bits > 8) {
      EXPECT_EQ(dib.Colors(), 0);
    } else {
      EXPECT_EQ(dib.Colors(), 1 << bits);
      EXPECT_TRUE(dib.Palette());
    }
    // The result needs a name of its own: the reference already lies in this folder as depth1.png,
    // depth4.png and so on.
    const fs::path ours = dir / (name + "-ours.png");
    ASSERT_TRUE(DrawToPng(dib, ours));
    std::string out;
    // The exit status is ignored because the printed count is the verdict. Any output other than
    // exactly "0", an empty one included, fails the check below.
    qvtest::run("compare -metric AE " + ours.string() + " " + (dir / (name + ".png")).string() + " null:", &out);
    EXPECT_EQ(out, "0") << "pixels that differ from ImageMagick's";
  }
}

// A 24-bit bitmap of 3 x 2 pixels, changed by the case.
std::string Bmp24(uint32_t offset = 54, uint32_t header = 40, uint32_t colors = 0, WORD bits = 24, size_t cut = 0) {
  // Three pixels of 24 bits take 9 bytes, padded to 12, so two rows need 24 bytes and the whole
  // file has 78. The defaults describe exactly this file, and an argument then makes one field
  // disagree with it.
  std::string b(54 + 2 * 12, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, offset);
  put32(14, header);
  put32(18, 3);
  put32(22, 2);
  b[26] = 1;
  b[28] = static_cast<char>(bits);
  put32(46, colors);
  // The cut comes last, so the size field still says 78. With cut = 5 only 73 bytes remain: the
  // rows need 24 from offset 54 and find 19.
  b.resize(b.size() - cut);
  return b;
}

// The refusals come from fields that contradict each other or the length. A header of 200 bytes
// cannot fit in the 40 between offset 14 and the pixels at 54. Sixteen colours at 8 bits need 64
// bytes of table, from 54 to 118, although the pixels are said to begin at 54. The first case is
// the unchanged file, which shows that the helper's output is acceptable to begin with.
TEST(CDib, MalformedBitmapsAreRefused) {
  struct Case {
    const char *name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"whole", Bmp24(), true},
      {"not BM", "XM" + Bmp24().substr(2), false},
      {"bits before the headers", Bmp24(40), false},
      {"bits past the end", Bmp24(500), false},
      {"header larger than the gap", Bmp24(54, 200), false},
      {"header too small", Bmp24(54, 12), false},
      {"more than 256 colours", Bmp24(54, 40, 300, 8), false},
      {"colour table past the bits", Bmp24(54, 40, 16, 8), false},
      {"bits shorter than the rows", Bmp24(54, 40, 0, 24, 5), false},
      {"odd depth", Bmp24(54, 40, 0, 7), false},
      {"too short for a header", "BM" + std::string(20, '\0'), false},
  };
  for (const auto &c : cases) {
    wiz::CDib dib;
    EXPECT_EQ(dib.ReadBytes(reinterpret_cast<const BYTE *>(c.bytes.data()), c.bytes.size()), c.ok) << c.name;
    // The return value and the object's state have to agree: a refused bitmap leaves the object
    // empty, so a caller may test either.
    EXPECT_EQ(dib.Empty(), !c.ok) << c.name;
  }
}

// A top-level window with one child control of the class, for the controls' own tests.
struct Host {
  HWND window = nullptr, control = nullptr;
  Host(const char16_t *cls, const char16_t *text, DWORD style, int width = 200, int height = 60) {
    // The host is created without WS_VISIBLE, so it never appears on the screen. The control's own
    // visible style does not change that, because a child shows only when its parent does.
    window = CreateWindowExW(0, u"STATIC", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200, nullptr, nullptr, nullptr,
                             nullptr);
    // For a child window the menu argument is the control id. The tests pass the same 100 to
    // Subclass to find this control.
    control = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, window,
                              reinterpret_cast<HMENU>(100), nullptr, nullptr);
  }
  // Destroying the host destroys its child as well, so the control needs no call of its own.
  ~Host() { DestroyWindow(window); }
};

// Lays out a text in a control of the given width and returns the runs it was split into. Painting
// is what produces the runs, so the control is made to paint once into a memory bitmap. The result
// is a vector returned by value, hence it stays usable after the control and its host are gone.
std::vector<wiz::stcTextC::Run> RunsOf(const char16_t *text, int width = 200) {
  Host host(u"STATIC", text, 0, width);
  wiz::stcTextC label;
  EXPECT_TRUE(label.Subclass(host.window, 100));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made compatible with the screen and not with the memory context, since a fresh
  // memory context holds a one-pixel monochrome bitmap and would yield a monochrome one.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, 60);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The message is sent, not posted, so painting has finished when the call returns and LastRuns
  // below describes this text.
  SendMessageW(host.control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), 0x4 /* PRF_CLIENT */);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return label.LastRuns();
}

TEST(StcTextC, BoldRunsLineBreaksAndWrapping) {
  // The mark works as a switch: the first one turns bold on and the second turns it off again, so
  // there are three runs and only the middle one is bold.
  auto runs = RunsOf(u"x<B>y<B>z");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, u"x");
  EXPECT_FALSE(runs[0].bold);
  EXPECT_EQ(runs[1].text, u"y");
  EXPECT_TRUE(runs[1].bold);
  EXPECT_EQ(runs[2].text, u"z");
  EXPECT_FALSE(runs[2].bold);
  EXPECT_EQ(runs[0].y, runs[2].y);
  EXPECT_LT(runs[0].x, runs[1].x);

  runs = RunsOf(u"a</B>b");
  ASSERT_EQ(runs.size(), 1u) << "a closing mark with a slash is text";
  EXPECT_EQ(runs[0].text, u"a</B>b");

  runs = RunsOf(u"<i>one\r\ntwo");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, u"i>one") << "the '<' of a mark that is not bold goes";
  // Line distances are compared with each other and not with fixed pixel values, so the test does
  // not depend on the font. CR and LF each count as a break, which makes this step twice the one
  // for a lone LF.
  const int step = runs[1].y - runs[0].y;
  EXPECT_GT(step, 0);
  auto single = RunsOf(u"one\ntwo");
  ASSERT_EQ(single.size(), 2u);
  EXPECT_EQ(step, 2 * (single[1].y - single[0].y)) << "CR LF leaves an empty line";

  runs = RunsOf(u"Looooooooooooooooooooooooooooooooooooooooooong", 40);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_GT(runs[0].y, 0) << "a token wider than the control starts a new line";

  // Texts that break off inside a mark, or consist of nothing but its first character, have to end
  // cleanly at the end of the text. Only the presence of some run is asked for, not its wording.
  for (const char16_t *tail : {u"ends with <", u"ends with <B", u"<"}) EXPECT_FALSE(RunsOf(tail).empty());
}

TEST(CCommentEdit, PlaceholderUntilTheUserTypes) {
  wiztest::ResetApp(u"C:\\media");
  Host host(u"EDIT", u"", ES_AUTOHSCROLL);
  wiz::CCommentEdit edit;
  // The dialog layer hands the box its own notifications; here the test does.
  ASSERT_TRUE(edit.Subclass(host.window, 100));
  // The box is created empty, so Subclass itself has put the placeholder in; no notification has
  // been sent yet.
  EXPECT_EQ(qv::ui_test::text(host.control), u"** Comment Not Set **");
  EXPECT_EQ(edit.IsBlank(), 1);
  auto notify = [&](WORD code) {
    LRESULT r = 0;
    // The notification is packed as Windows packs WM_COMMAND: the control id in the low word, the
    // code in the high word, and the control's handle in lParam.
    edit.OnReflect(WM_COMMAND, MAKEWPARAM(100, code), reinterpret_cast<LPARAM>(host.control), &r);
  };
  notify(EN_SETFOCUS);
  EXPECT_EQ(qv::ui_test::text(host.control), u"") << "focus clears the placeholder";
  SetWindowTextW(host.control, u"Third floor");
  // SetWindowTextW changes the text behind the object's back. The notice has to follow before
  // IsBlank is asked, because the host is a plain STATIC window that hands nothing back to the
  // box.
  notify(EN_CHANGE);
  EXPECT_EQ(edit.IsBlank(), 0);
  SetWindowTextW(host.control, u"** Comment Not Set **");
  notify(EN_CHANGE);
  EXPECT_EQ(edit.IsBlank(), 1) << "the placeholder typed in is no text";
  notify(EN_KILLFOCUS);
  EXPECT_EQ(qv::ui_test::text(host.control), u"** Comment Not Set **");
  // While the box counts as blank, a new placeholder replaces the shown one at once, without
  // waiting for a change of focus.
  edit.SetPlaceholder(u"(none)");
  EXPECT_EQ(qv::ui_test::text(host.control), u"(none)");
}

TEST(CStaticBmp, BadBannerFileTakesTheFallbackRectangle) {
  // The drive_c folder under the test root is what the wizard's code sees as drive C, so the file
  // is written by its host path here and opened below as C:\HEAD.bmp.
  const fs::path bad = qvtest::root() / "drive_c" / "HEAD.bmp";
  fs::create_directories(bad.parent_path());
  std::ofstream(bad) << "GIF89a not a bitmap";
  Host host(u"STATIC", u"", 0, 10, 10);
  wiz::CStaticBmp banner;
  // The path and the fallback have to be set before Subclass, which loads the file and sizes the
  // control: the 10 x 10 control has its new size as soon as that call returns.
  banner.file_path = u"C:\\HEAD.bmp";
  banner.fallback = RECT{0, 0, 594, 56};
  ASSERT_TRUE(banner.Subclass(host.window, 100));
  EXPECT_TRUE(banner.dib.Empty());
  RECT r{};
  GetWindowRect(host.control, &r);
  EXPECT_EQ(r.right - r.left, 594);
  EXPECT_EQ(r.bottom - r.top, 56);
  const std::string bytes = Bmp24();
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before the second banner reads it.
  std::ofstream(bad, std::ios::binary) << bytes;
  Host other(u"STATIC", u"", 0, 10, 10);
  wiz::CStaticBmp good;
  good.file_path = u"C:\\HEAD.bmp";
  good.fallback = RECT{0, 0, 594, 56};
  ASSERT_TRUE(good.Subclass(other.window, 100));
  GetWindowRect(other.control, &r);
  EXPECT_EQ(r.right - r.left, 3) << "the bitmap's own size";
  // The title reaches the banner as a window message, so the sender needs only the handle. An
  // answer of 1 tells that the control has taken it.
  EXPECT_EQ(SendMessageW(other.control, wiz::CStaticBmp::HeaderTextMessage(), 1, reinterpret_cast<LPARAM>(u"Title")), 1);
  EXPECT_EQ(good.title_text, u"Title");
}

TEST(Utf16Text, MarkSkippedOddByteDroppedAndSizeBounded) {
  // The lengths are given because the texts contain zero bytes, at which a plain literal would
  // end. The first literal is split in two since the letter a is a hex digit and would otherwise
  // join the \xFE before it. The second text has five bytes: two whole characters and half of a
  // third, which is dropped.
  const std::string marked("\xFF\xFE" "a\0b\0", 6), odd("a\0b\0c", 5);
  EXPECT_EQ(wiz::Utf16TextOfBytes(reinterpret_cast<const BYTE *>(marked.data()), marked.size()), u"ab");
  EXPECT_EQ(wiz::Utf16TextOfBytes(reinterpret_cast<const BYTE *>(odd.data()), odd.size()), u"ab");
  const fs::path big = qvtest::root() / "drive_c" / "big.txt";
  fs::create_directories(big.parent_path());
  std::ofstream(big, std::ios::binary) << std::string(wiz::kMaxShownText + 2, 'a');
  std::u16string text = u"kept";
  EXPECT_FALSE(wiz::LoadUtf16TextFile(u"C:\\big.txt", &text));
  // A refused file leaves the caller's text as it was, so a page can go on showing what it had.
  EXPECT_EQ(text, u"kept");
  EXPECT_FALSE(wiz::LoadUtf16TextFile(u"C:\\missing.txt", &text));
}

TEST(LicenseList, ChoiceByLicenceLanguage) {
  const fs::path ini = qvtest::root() / "drive_c" / "EULA.ini";
  fs::create_directories(ini.parent_path());
  std::ofstream(ini) << "[Common]\r\nNum=4\r\nEULA1=English\r\nFile1=us.txt\r\nEULACode1=0409\r\n"
                        "EULA2=British\r\nFile2=gb.txt\r\nEULACode2=0809\r\nEULA3=Japanese\r\nFile3=jp.txt\r\n"
                        "EULACode3=0411\r\nEULA4=Arabic\r\nFile4=ar.txt\r\nEULACode4=0401\r\n";
  // An exact match wins, as with 0809. 0c09 has no agreement of its own and still gets the British
  // one: another agreement in the same language comes before the fallback, which would have given
  // us.txt. 0407 has no relative in the list and takes the fallback, Japanese in one case and
  // nothing in the other, where 0405 is missing too.
  struct Case {
    LANGID license, fallback;
    bool rtl;
    const char16_t *chosen;  // null: none
  } cases[] = {
      {0x0809, 0x0409, false, u"gb.txt"}, {0x0c09, 0x0409, false, u"gb.txt"}, {0x0407, 0x0411, false, u"jp.txt"},
      {0x0407, 0x0405, false, nullptr},    {0x0401, 0x0409, true, u"ar.txt"},  {0x0409, 0x0409, true, nullptr},
  };
  for (const auto &c : cases) {
    EulaChoice choice = ReadEulaList(u"C:\\EULA.ini", c.rtl, c.license, c.fallback);
    EXPECT_EQ(choice.entries.size(), c.rtl ? 1u : 3u) << "only agreements of the reading direction";
    if (!c.chosen) {
      EXPECT_EQ(choice.selected, -1) << std::hex << c.license;
    } else {
      ASSERT_GE(choice.selected, 0) << std::hex << c.license;
      // The index counts within the filtered entries and not by the numbers in the file: Arabic is
      // EULA4 there, but it is the only entry in the right-to-left list.
      EXPECT_EQ(choice.entries[static_cast<size_t>(choice.selected)].file, c.chosen) << std::hex << c.license;
    }
  }
  EXPECT_TRUE(ReadEulaList(u"C:\\missing.ini", false, 0x0409, 0x0409).entries.empty());
}

TEST(ReadmeChoice, SectionsFromTheMostSpecificAndDestinationCodes) {
  const fs::path dir = qvtest::root() / "drive_c" / "Readme";
  fs::create_directories(dir);
  for (const char *f : {"vs64-0411.txt", "all-0411.txt", "vs64.txt", "plain.txt", "dest.txt"})
    std::ofstream(dir / f, std::ios::binary) << Utf16(qv::to_utf16(f), true);
  // Each of the first four cases drops the section that won the case before, which shows the order
  // of preference: system with code, all systems with code, system alone, then the plain section.
  // The fifth names a code bound to destination 0001 while the case asks for destination 0, so
  // that section is passed over. Each readme's text is its own file name, so the text also tells
  // which file was read.
  struct Case {
    const char *name;
    std::string ini;
    WORD dest;
    const char16_t *file;
  } cases[] = {
      {"system and code", "ReadmeCodes=0409,0411\r\n[Readme.VS64.0411]\r\nReadmePath=vs64-0411.txt\r\n"
                          "[Readme.ALL.0411]\r\nReadmePath=all-0411.txt\r\n[Readme.VS64]\r\nReadmePath=vs64.txt\r\n"
                          "[Readme]\r\nReadmePath=plain.txt\r\n", 0, u"vs64-0411.txt"},
      {"all systems", "ReadmeCodes=0409,0411\r\n[Readme.ALL.0411]\r\nReadmePath=all-0411.txt\r\n[Readme.VS64]\r\n"
                      "ReadmePath=vs64.txt\r\n[Readme]\r\nReadmePath=plain.txt\r\n", 0, u"all-0411.txt"},
      {"system only", "ReadmeCodes=0409,0411\r\n[Readme.VS64]\r\nReadmePath=vs64.txt\r\n[Readme]\r\n"
                      "ReadmePath=plain.txt\r\n", 0, u"vs64.txt"},
      {"plain", "ReadmeCodes=0409,0411\r\n[Readme]\r\nReadmePath=plain.txt\r\n", 0, u"plain.txt"},
      {"other destination dropped", "ReadmeCodes=0409-0001,0411\r\n[Readme.ALL.0409-0001]\r\nReadmePath=dest.txt\r\n"
                                    "[Readme]\r\nReadmePath=plain.txt\r\n", 0, u"plain.txt"},
      {"leaving the folder", "ReadmeCodes=0411\r\n[Readme]\r\nReadmePath=..\\plain.txt\r\n", 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The case's text begins with ReadmeCodes and no section header, so it continues the [Common]
    // section opened here; the date line has to stay in front of it.
    std::ofstream(dir / "Readme.ini") << "[Common]\r\nReadmeDate=2026/12/01\r\n" << c.ini;
    std::u16string text;
    const std::u16string chosen = ChooseReadme(u"C:\\Readme\\", {0x0411, 0x0409}, c.dest, &text);
    if (!c.file) {
      EXPECT_TRUE(chosen.empty());
      continue;
    }
    EXPECT_EQ(chosen, std::u16string(u"C:\\Readme\\") + c.file);
    EXPECT_EQ(qv::to_utf8(text), qv::to_utf8(c.file)) << "shown without its byte-order mark";
  }
}

// The media with licence and readme texts and every page's Lang.ini texts, in three languages.
std::u16string FirstPagesMedia() {
  // MakeMedia gives the folder as the wizard sees it, and HostPath turns that into the path the
  // file streams need. The Windows form is what this function returns.
  const std::u16string media = wiztest::MakeMedia();
  const fs::path host = wiztest::HostPath(media);
  // The agreements lie in the EULA folder by plain names.
  std::ofstream(host / "Lang/EULA/EULA.ini")
      << "[Common]\r\nNum=3\r\nEULA1=English licence\r\nFile1=0409.txt\r\nEULACode1=0409\r\nEULA2=Japanese licence\r\n"
         "File2=0411.txt\r\nEULACode2=0411\r\nEULA3=Arabic licence\r\nFile3=0401.txt\r\nEULACode3=0401\r\n";
  // The English and Arabic agreements begin with a byte-order mark and the Japanese one does not,
  // so the licence page is shown both kinds.
  std::ofstream(host / "Lang/EULA/0409.txt", std::ios::binary)
      << Utf16(u"SOFTWARE LICENCE AGREEMENT\r\n\r\nRead this agreement before you install the printer driver.", true);
  std::ofstream(host / "Lang/EULA/0411.txt", std::ios::binary)
      << Utf16(u"\u30BD\u30D5\u30C8\u30A6\u30A7\u30A2\u4F7F\u7528\u8A31\u8AFE\u5951\u7D04\u66F8", false);
  std::ofstream(host / "Lang/EULA/0401.txt", std::ios::binary)
      << Utf16(u"\u0627\u062A\u0641\u0627\u0642\u064A\u0629 \u062A\u0631\u062E\u064A\u0635", true);
  // The PCL XL component's description file where Driver.ini names it: the menu can judge that driver.
  fs::create_directories(host / "Driver/Drivers/VS64/QVPRINT.INF");
  // QVPRINT.INF is a folder here and not a file. The copy does not overwrite and throws if the
  // target exists, so each call needs a media folder in which this file has not been made yet.
  fs::copy_file(host / "Driver/Drivers/VS64/QVPCLXL.unf", host / "Driver/Drivers/VS64/QVPRINT.INF/QVUNINST.INI");
  fs::create_directories(host / "Readme/0409");
  std::ofstream(host / "Readme/0409/Readme.txt", std::ios::binary)
      << Utf16(u"Readme\r\nThis package installs the QV page printer driver.", true);
  struct Texts {
    const char16_t *folder;
    std::vector<std::pair<const char16_t *, std::u16string>> keys;
  } langs[] = {
      {u"0409", {{u"UI.License/StepTitle", u"License"}, {u"UI.License/Disagree", u"I disagree"},
                 {u"UI.Readme/Title", u"Read Me"}, {u"UI.Readme/StepTitle", u"Readme"},
                 {u"UI.Readme/Next", u"Next >"}, {u"UI.Readme/Prev", u"< Back"}, {u"UI.Readme/Cancel", u"Cancel"},
                 {u"UI.SetupMenu/Title", u"Setup Menu"}, {u"UI.SetupMenu/StepTitle", u"Setup Menu"},
                 {u"UI.SetupMenu/SCInstall", u"Install printers"},
                 {u"UI.SetupMenu/SCInstallDesc", u"Finds printers and installs their <B>driver<B>."},
                 {u"UI.VerInfo/Title", u"Version"}}},
      {u"0411", {{u"UI.License/StepTitle", u"\u4F7F\u7528\u8A31\u8AFE"}, {u"UI.Readme/Title", u"Readme"},
                 {u"UI.SetupMenu/Title", u"\u30E1\u30CB\u30E5\u30FC"},
                 {u"UI.SetupMenu/StepTitle", u"\u30E1\u30CB\u30E5\u30FC"},
                 {u"UI.Readme/StepTitle", u"\u304A\u8AAD\u307F\u304F\u3060\u3055\u3044"},
                 {u"UI.ALL/CancelConfirm", u"\u4E2D\u6B62\u3057\u307E\u3059\u304B\uFF1F"},
                 {u"UI.VerInfo/Title", u"\u30D0\u30FC\u30B8\u30E7\u30F3"}}},
  };
  // The Arabic texts live in a UTF-16 Lang.ini (an ANSI file cannot hold them).
  std::ofstream(host / "Lang/0401/Lang.ini", std::ios::binary)
      << Utf16(u"[Common]\r\nLangCode=0401\r\nLangName=\u0627\u0644\u0639\u0631\u0628\u064A\u0629\r\n"
               u"[UI.License]\r\nTitle=\u0627\u0644\u062A\u0631\u062E\u064A\u0635\r\n"
               u"Agree=\u0623\u0648\u0627\u0641\u0642\r\nStepTitle=\u0627\u0644\u062A\u0631\u062E\u064A\u0635\r\n"
               u"[UI.ALL]\r\nCancelConfirm=\u0625\u0644\u063A\u0627\u0621\u061F\r\n"
               u"[UI.Readme]\r\nStepTitle=\u0627\u0642\u0631\u0623\u0646\u064A\r\n"
               u"[UI.SetupMenu]\r\n"
               u"Title=\u0627\u0644\u0642\u0627\u0626\u0645\u0629\r\n"
               u"StepTitle=\u0627\u0644\u0642\u0627\u0626\u0645\u0629\r\n"
               u"[UI.VerInfo]\r\nTitle=\u0627\u0644\u0625\u0635\u062F\u0627\u0631\r\n",
               true);
  // These texts are merged into the Lang.ini that the media may already have, whereas the Arabic
  // file above was written as a whole and for that reason carries its own [Common] section.
  for (const auto &l : langs) {
    const std::u16string lang = media + u"\\Lang\\" + l.folder + u"\\Lang.ini";
    for (const auto &[key, value] : l.keys) {
      std::u16string k = key;
      // The table joins section and key with a slash to keep its rows short: UI.License/StepTitle
      // becomes section UI.License and key StepTitle. The value is passed on as it is.
      const size_t slash = k.find(u'/');
      WritePrivateProfileStringW(k.substr(0, slash).c_str(), k.substr(slash + 1).c_str(), value.c_str(), lang.c_str());
    }
  }
  return media;
}

// A window's pixels as its capture shows them, rows top down.
struct Pixels {
  int width = 0, height = 0;
  std::vector<COLORREF> px;
  // There is no range check: x and y have to lie inside the width and height, and after a failed
  // capture there is no valid position at all.
  COLORREF at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

Pixels Captured(HWND window) {
  Pixels out;
  HBITMAP bitmap = qv::user::capture_window(window);
  // A failed capture gives an empty picture and not an error; MirrorDifferences answers -1 for it,
  // so the tests still notice.
  if (!bitmap) return out;
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  out.width = bm.bmWidth;
  out.height = bm.bmHeight;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // GetPixel counts rows from the top however the bitmap stores them, so pushing row after row
  // gives the order that Pixels::at expects.
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.px.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return out;
}

// Pixels of `columns` (from the left of `ltr`) that differ from the same columns of `rtl` seen in a mirror.
int MirrorDifferences(const Pixels &ltr, const Pixels &rtl, int columns) {
  // The -1 keeps pictures that cannot be compared apart from a count of 0. Both kinds of check in
  // the test below fail on it, the one that wants 0 and the one that wants more than 0.
  if (ltr.width != rtl.width || ltr.height != rtl.height || ltr.px.empty()) return -1;
  // Column x of one picture is held against column width - 1 - x of the other: in a width of 200,
  // column 0 meets column 199. The loop stops at the picture's edge if more columns are asked for.
  int differ = 0;
  for (int y = 0; y < ltr.height; ++y)
    for (int x = 0; x < std::min(columns, ltr.width); ++x) differ += ltr.at(x, y) != rtl.at(ltr.width - 1 - x, y);
  return differ;
}

// Runs the program on the media with the first pages attached while the script walks its frame; `answer`
// answers the message boxes that come before the script sets its own.
void RunFirstPages(const std::u16string &media, const char16_t *line, const std::function<void(HWND)> &walk,
                   int answer = 0) {
  wiztest::ResetApp(media);
  // The fresh state is assigned into the one shared object, so a reference a test took before this
  // call still points to the page manager in use.
  ThePageMang() = PageMang();
  AttachFirstPages();
  AttachPageMangToFrame();
  bool walked = false;
  // The script is registered before the program starts, because InitInstance does not return until
  // the frame has closed. The script therefore has to close the frame itself, and each one ends by
  // sending IDCANCEL and answering Yes.
  qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
    walked = true;
    walk(frame);
  });
  if (answer) qv::ui_test::answer_message_box(answer);
  TheApp().InitInstance(line);
  // Without this check a frame that never opened would pass, since the expectations are all inside
  // the script.
  EXPECT_TRUE(walked);
  ThePageMang().ReleasePages();
  // The hooks are shared by the whole process. Putting default ones back detaches these pages from
  // the frame for the tests that follow.
  TheFramePageHooks() = FramePageHooks();
}

TEST(FirstPages, LicenceReadmeAndMenuInThreeLanguages) {
  const fs::path out = qvtest::binary_dir() / "setup_wizard_pictures";
  fs::create_directories(out);
  struct Case {
    const char16_t *line;
    const char *tag;
    bool mirrored;
    const char16_t *licence_start;
    const char16_t *version_title;  // [UI.VerInfo] Title
    const char16_t *ip_setting;  // Setup.ini [Version] IPAddress
    int ip_checked;              // the IP button selected, 0 when the group is hidden
    bool fixed;                  // the language fixed on the command line
  } cases[] = {
      {u"Setup.exe /LANG:0409", "0409", false, u"SOFTWARE LICENCE AGREEMENT", u"Version", u"6,4", IDC_MENU_IPV6,
       false},
      {u"Setup.exe /LANG:0411 /FIXLANG", "0411", false, u"\u30BD\u30D5\u30C8", u"\u30D0\u30FC\u30B8\u30E7\u30F3",
       u"4", 0, true},
      // The licence language stays the default one's, which has no agreement of this direction: none shown.
      {u"Setup.exe /LANG:0401", "0401", true, nullptr, u"\u0627\u0644\u0625\u0635\u062F\u0627\u0631", u"4,6",
       IDC_MENU_IPV4, false},
  };
  // The pictures outlive their runs, as the mirror comparison needs the English and the Arabic
  // frame together and only one wizard exists at a time.
  std::map<std::string, Pixels> banners, sides;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tag);
    const std::u16string media = FirstPagesMedia();
    // The version named first is the one selected: "6,4" checks IPv6 and "4,6" checks IPv4. With
    // "4" alone there is nothing to choose and the group is hidden. The setting has to be in the
    // file before the run starts.
    WritePrivateProfileStringW(u"Version", u"IPAddress", c.ip_setting, (media + u"\\Setup.ini").c_str());
    const std::u16string tag(c.tag, c.tag + 4), help = u"Help\\Setup" + tag + u".chm";
    const std::u16string lang_ini = media + u"\\Lang\\" + tag + u"\\Lang.ini";
    WritePrivateProfileStringW(u"UI.ALL", u"HelpFile", help.c_str(), lang_ini.c_str());
    PageMang &m = ThePageMang();
    auto walk = [&](HWND frame) {
      EXPECT_EQ((GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, c.mirrored);
      EXPECT_EQ(m.help_path, media + u"\\" + help);
      EXPECT_EQ(m.current_step, 0);
      const std::u16string licence = qv::ui_test::item_text(TheLicensePage().hwnd(), IDC_LICENSE_TEXT);
      if (c.licence_start) {
        EXPECT_EQ(licence.rfind(c.licence_start, 0), 0u) << qv::to_utf8(licence);
      } else {
        EXPECT_EQ(licence, u"");
      }
      EXPECT_EQ(SendDlgItemMessageW(TheLicensePage().hwnd(), IDC_LICENSE_LANG, CB_GETCOUNT, 0, 0), c.mirrored ? 1 : 2)
          << "only agreements of the reading direction";
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(TheLicensePage().hwnd(), IDC_LICENSE_LANG)) == FALSE, c.fixed);
      EXPECT_TRUE(qv::user::write_window_png(frame, out / ("first_license_" + std::string(c.tag) + ".png")));
      banners[c.tag] = Captured(GetDlgItem(frame, IDC_HEADER_BMP));
      sides[c.tag] = Captured(GetDlgItem(frame, IDC_SIDE_BMP));
      RECT side{}, text{};
      GetWindowRect(GetDlgItem(frame, IDC_SIDE_BMP), &side);
      GetWindowRect(GetDlgItem(TheLicensePage().hwnd(), IDC_LICENSE_TEXT), &text);
      // Window rectangles are in screen coordinates, which mirroring does not turn round, so the
      // picture really lies to the right of the text in the Arabic frame.
      EXPECT_EQ(side.left > text.left, c.mirrored) << "the picture beside the agreement is on the reading start";
      // The version box from the system menu, in the language. Without a setup font (this system is past
      // Vista) a modal page keeps its template's layout.
      bool version_shown = false;
      qv::ui_test::on_dialog(IDD_ABOUT, [&](HWND box) {
        version_shown = true;
        EXPECT_EQ(qv::ui_test::text(box), c.version_title);
        EXPECT_EQ(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
        EXPECT_TRUE(qv::user::write_window_png(box, out / ("version_box_" + std::string(c.tag) + ".png")));
        qv::ui_test::click_item(box, IDC_VER_OK);
      });
      // The version box is modal, so this call returns only after the box has closed. The handler
      // that presses OK has to be registered beforehand, or nothing would close it.
      SendMessageW(frame, WM_SYSCOMMAND, 16, 0);
      EXPECT_TRUE(version_shown);
      // Esc in the agreement is Disagree: the cancel question, answered No, stays on the step.
      const size_t boxes = qv::ui_test::message_boxes().size();
      // The No comes from the IDNO handed to RunFirstPages, which holds until the script sets
      // another answer near its end.
      SendMessageW(TheLicensePage().hwnd(), WM_COMMAND, IDCANCEL, 0);
      EXPECT_EQ(qv::ui_test::message_boxes().size(), boxes + 1);
      EXPECT_EQ(m.current_step, 0);
      // Enter in the agreement text means Agree.
      SendMessageW(TheLicensePage().hwnd(), DM_GETDEFID, 0, 0);
      EXPECT_EQ(m.current_step, 32);
      EXPECT_TRUE(qv::user::write_window_png(frame, out / ("first_readme_" + std::string(c.tag) + ".png")));
      if (!c.mirrored) {
        EXPECT_EQ(qv::ui_test::item_text(TheReadmePage().hwnd(), IDC_README_TEXT).rfind(u"Readme", 0), 0u);
      }
      SendMessageW(TheReadmePage().hwnd(), DM_GETDEFID, 0, 0);
      EXPECT_EQ(m.current_step, 22);
      HWND menu = TheMenuPage().hwnd();
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(menu, IDC_MENU_INSTALL)));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(menu, IDC_MENU_UPDATE))) << "no driver of the package is installed";
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(menu, IDC_MENU_UNINSTALL)));
      EXPECT_EQ(IsDlgButtonChecked(menu, IDC_MENU_INSTALL), BST_CHECKED);
      // IsWindowVisible is true only when the parents are visible too, so this can be asked only
      // now that the menu is the current step.
      EXPECT_EQ(IsWindowVisible(GetDlgItem(menu, IDC_MENU_IP_GROUP)) != FALSE, c.ip_checked != 0);
      if (c.ip_checked) {
        EXPECT_EQ(IsDlgButtonChecked(menu, c.ip_checked), BST_CHECKED);
        // Fitted to this language's texts: both buttons inside the group, side by side, each wider than its text.
        // In the page's coordinates: a mirrored page counts from its right edge.
        auto logical = [&](int id) {
          RECT r{};
          GetWindowRect(GetDlgItem(menu, id), &r);
          // Passing exactly two points makes Windows treat them as a rectangle and swap left and
          // right for a mirrored window. Left therefore stays below right, and the same
          // comparisons hold for all the languages.
          MapWindowPoints(nullptr, menu, reinterpret_cast<POINT *>(&r), 2);
          return r;
        };
        const RECT g = logical(IDC_MENU_IP_GROUP), r4 = logical(IDC_MENU_IPV4), r6 = logical(IDC_MENU_IPV6);
        EXPECT_LT(g.left, r4.left);
        EXPECT_LT(r4.right, r6.left);
        EXPECT_LE(r6.right, g.right);
        EXPECT_EQ(r4.right - r4.left, ControlTextWidth(GetDlgItem(menu, IDC_MENU_IPV4)) + 20);
        EXPECT_EQ(r6.right - r6.left, ControlTextWidth(GetDlgItem(menu, IDC_MENU_IPV6)) + 20);
      }
      EXPECT_TRUE(qv::user::write_window_png(frame, out / ("first_menu_" + std::string(c.tag) + ".png")));
      // The answer has to change to Yes before the cancel, because the earlier No would keep the
      // frame open and InitInstance would not return.
      qv::ui_test::answer_message_box(IDYES);
      SendMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    };
    RunFirstPages(media, c.line, walk, IDNO);
  }
  // The Arabic frame is the English one in a mirror: the banner's printer (left of its centred title) and the
  // picture beside the agreement, pixel for pixel.
  EXPECT_EQ(MirrorDifferences(banners["0409"], banners["0401"], 120), 0);
  EXPECT_EQ(MirrorDifferences(sides["0409"], sides["0401"], sides["0409"].width), 0);
  // This also shows that the picture is not symmetrical. If it were, the equality above would hold
  // without any mirroring.
  EXPECT_GT(MirrorDifferences(sides["0409"], sides["0411"], sides["0409"].width), 0) << "only Arabic is mirrored";
}

// Choosing the Japanese agreement moves the wizard to Japanese: the caption and the help file follow, and
// the English agreement brings both back.
TEST(FirstPages, ChoosingAnotherAgreementMovesTheWizardsLanguage) {
  const std::u16string media = FirstPagesMedia();
  WritePrivateProfileStringW(u"UI.ALL", u"HelpFile", u"Help\\Setup0409.chm", (media + u"\\Lang\\0409\\Lang.ini").c_str());
  WritePrivateProfileStringW(u"UI.ALL", u"HelpFile", u"Help\\Setup0411.chm", (media + u"\\Lang\\0411\\Lang.ini").c_str());
  PageMang &m = ThePageMang();
  auto walk = [&](HWND frame) {
    HWND list = GetDlgItem(TheLicensePage().hwnd(), IDC_LICENSE_LANG);
    EXPECT_EQ(qv::ui_test::text(frame), u"License Agreement");
    EXPECT_EQ(m.help_path, media + u"\\Help\\Setup0409.chm");
    ASSERT_TRUE(qv::ui_test::choose_combo_text(list, u"Japanese licence"));
    // The language has already changed when the choice returns, so caption, help path and
    // agreement text can be checked without waiting.
    EXPECT_EQ(TheSetupMang().GetCurrentLangId(), 0x0411);
    EXPECT_EQ(qv::ui_test::text(frame), u"\u4F7F\u7528\u8A31\u8AFE");
    EXPECT_EQ(m.help_path, media + u"\\Help\\Setup0411.chm");
    EXPECT_EQ(qv::ui_test::item_text(TheLicensePage().hwnd(), IDC_LICENSE_TEXT).rfind(u"\u30BD\u30D5\u30C8", 0), 0u);
    EXPECT_TRUE(qv::user::write_window_png(frame, qvtest::binary_dir() / "setup_wizard_pictures" / "first_license_switched_0411.png"));
    ASSERT_TRUE(qv::ui_test::choose_combo_text(list, u"English licence"));
    EXPECT_EQ(TheSetupMang().GetCurrentLangId(), 0x0409);
    EXPECT_EQ(qv::ui_test::text(frame), u"License Agreement");
    EXPECT_EQ(m.help_path, media + u"\\Help\\Setup0409.chm");
    qv::ui_test::answer_message_box(IDYES);
    SendMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  };
  // No early answer is passed, as no message box is expected before the script sets Yes for its
  // own cancel.
  RunFirstPages(media, u"Setup.exe /LANG:0409", walk);
}

// On a system before Vista the pages take the system's message font, and a modal page of a right-to-left
// language is mirrored through its template: the Arabic version box comes out mirrored there.
TEST(FirstPages, OnAnOldSystemTheArabicVersionBoxIsMirrored) {
  const auto saved = qv::platform::settings();
  auto old_system = saved;
  old_system.os_major = 5;
  old_system.os_minor = 0;
  old_system.processor_architecture = 0;
  // The settings are changed before the application is reset and started, so the whole run below
  // sees the old system. They are kept for all tests, which is why the saved copy is put back at
  // the end.
  qv::platform::save_settings(old_system);
  const std::u16string media = FirstPagesMedia();
  // The start is written out here instead of calling RunFirstPages, because that helper waits for
  // the frame by its template id and the frame has to be found by its caption in this test.
  wiztest::ResetApp(media);
  ThePageMang() = PageMang();
  AttachFirstPages();
  AttachPageMangToFrame();
  bool version_shown = false, walked = false;
  // Both run from copies of their templates that take the message font: found by their Arabic captions.
  qv::ui_test::on_dialog_caption(u"\u0627\u0644\u0625\u0635\u062F\u0627\u0631", [&](HWND box) {
    version_shown = true;
    EXPECT_EQ(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL);
    EXPECT_TRUE(qv::user::write_window_png(
        box, qvtest::binary_dir() / "setup_wizard_pictures" / "version_box_0401_before_vista.png"));
    qv::ui_test::click_item(box, IDC_VER_OK);
  });
  qv::ui_test::on_dialog_caption(u"\u0627\u0644\u062A\u0631\u062E\u064A\u0635", [&](HWND frame) {
    walked = true;
    EXPECT_EQ(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL);
    SendMessageW(frame, WM_SYSCOMMAND, 16, 0);
    // This replaces the No set before the start, so the cancel that follows ends the wizard.
    qv::ui_test::answer_message_box(IDYES);
    SendMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  });
  qv::ui_test::answer_message_box(IDNO);
  TheApp().InitInstance(u"Setup.exe /LANG:0401");
  ThePageMang().ReleasePages();
  TheFramePageHooks() = FramePageHooks();
  // A failed EXPECT lets the test go on, so the real system settings are still restored on the
  // next line.
  EXPECT_TRUE(walked);
  qv::platform::save_settings(saved);
  EXPECT_TRUE(version_shown);
  EXPECT_NE(TheSetupFont().lfHeight, 0) << "the old system's message font was taken";
  TheSetupFont() = LOGFONTW{};  // the later tests run past Vista
}

// The newest-driver button against a loopback site: the same date tells so, a missing file is "not found", a
// newer one declined changes nothing, a newer one accepted switches the menu to the downloaded drivers and the
// button stays off when the page comes back.
TEST(FirstPages, NewestDriverButtonOnTheLoopbackSite) {
  const fs::path site = qvtest::root() / "site";
  fs::create_directories(site);
  peers::HttpPeer http(false, site.string());
  const std::u16string media = FirstPagesMedia();
  // The site's Driver.ini: the package's PCL XL driver of another date.
  auto serve = [&](const std::string &date) {
    std::ofstream(site / "Driver.ini", std::ios::binary)
        << "[Common]\r\nPrinterName=QV Page Printer\r\nDriverDate=" << date
        << "\r\nComponentNum=1\r\nCompDefault=1\r\nDriverCodes=0409\r\nSearchUSBID=0FE1,0123\r\n"
           "SearchSNMPID=1.3.6.1.4.1.57013.1.1\r\n[Comp.1]\r\nName=PCL XL driver\r\n"
           "Type=inf\r\nDriverName=QV PCL XL\r\nInfPath=Drivers\\VS64\\QVPRINT.INF\r\nSrcDir=Drivers\\VS64\r\n"
           "UninstInfo=QVUNINST.INI\r\nCompDate=20270105-1\r\nCompVer=1.1\r\nCompURL=http://127.0.0.1:1/pclxl.cab\r\n";
  };
  TheNewerDriverFlag() = false;
  PageMang &m = ThePageMang();
  // The order matters: accepting turns the button off, so that press has to be the last, and
  // declining before it shows that the button stays on. The missing case asks for another path, as
  // the Driver.ini of the press before still lies on the site.
  struct Press {
    const char *name;
    const char *site_date;  // null: nothing served
    const char16_t *url_path;
    int answer;
    const char16_t *box;
    bool accepted;
  } presses[] = {
      {"same date", "20261120-3", u"/files/Driver.ini", IDOK, u"(Newer Driver NOT exists.)", false},
      {"missing", nullptr, u"/files/none.ini", IDOK, u"(Newer Driver NOT found.)", false},
      {"declined", "20270105-1", u"/files/Driver.ini", IDNO, u"(Newer Driver exists.)", false},
      {"accepted", "20270105-1", u"/files/Driver.ini", IDYES, u"(Newer Driver exists.)", true},
  };
  auto walk = [&](HWND frame) {
    SendMessageW(TheLicensePage().hwnd(), DM_GETDEFID, 0, 0);
    SendMessageW(TheReadmePage().hwnd(), DM_GETDEFID, 0, 0);
    ASSERT_EQ(m.current_step, 22);
    HWND menu = TheMenuPage().hwnd();
    ASSERT_TRUE(IsWindowVisible(GetDlgItem(menu, IDC_MENU_LATEST)));
    for (const Press &p : presses) {
      SCOPED_TRACE(p.name);
      if (p.site_date) serve(p.site_date);
      // The address is set anew for each press, since it belongs to the current component set and
      // the next press may ask for another file.
      TheDrvMang().GetCurrentComponentSet().url = http.url(qv::to_utf8(p.url_path));
      ASSERT_TRUE(IsWindowEnabled(GetDlgItem(menu, IDC_MENU_LATEST)));
      const size_t before = qv::ui_test::message_boxes().size();
      // The answer has to be ready before the click, because the click does not return until the
      // message box is closed.
      qv::ui_test::answer_message_box(p.answer);
      qv::ui_test::click_item(menu, IDC_MENU_LATEST);
      const auto boxes = qv::ui_test::message_boxes();
      ASSERT_EQ(boxes.size(), before + 1);
      EXPECT_EQ(boxes.back().text, p.box);
      EXPECT_EQ(TheNewerDriverFlag(), p.accepted);
      EXPECT_EQ(TheDrvMang().downloaded_current != 0, p.accepted) << "the menu judges the downloaded drivers";
      EXPECT_EQ(UnfTableSelector(), p.accepted ? 1 : 0);
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(menu, IDC_MENU_LATEST)) != FALSE, !p.accepted);
    }
    // Back to the licence and on again: the button stays off.
    qv::ui_test::click_item(m.table[22].bar_page->hwnd(), IDC_BAR_BACK);
    EXPECT_EQ(m.current_step, 32);
    SendMessageW(TheReadmePage().hwnd(), DM_GETDEFID, 0, 0);
    EXPECT_EQ(m.current_step, 22);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(menu, IDC_MENU_LATEST)));
    qv::ui_test::answer_message_box(IDYES);
    SendMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  };
  RunFirstPages(media, u"Setup.exe /LANG:0409", walk);
  // The flag, the table selector and the downloaded mark are global and the accepted press has set
  // all three. Left as they are, later tests would judge the downloaded drivers.
  TheNewerDriverFlag() = false;
  UnfTableSelector() = 0;
  TheDrvMang().downloaded_current = 0;
}

}  // namespace

namespace {

// A clock that stands still until the test moves it, so the throttling can be checked to the
// millisecond without real waiting.
DWORD g_test_tick = 1000;
DWORD TestTick() { return g_test_tick; }

TEST(PageDownloadingTest, ThrottledByTheClockAndTheEndNeverLost) {
  wiztest::ResetApp(u"C:\\media");
  InitCommonControls();  // as the program's start does
  // The source is shared by all downloading pages, so it has to be set before the first one runs
  // and put back to GetTickCount at the end of the test.
  PageDownloading::tick_source = TestTick;
  std::vector<int> positions;
  PageDownloading page;
  qv::ui_test::on_dialog(IDD_DOWNLOADING, [&](HWND dialog) {
    struct Step {
      DWORD tick;
      unsigned value;
    } steps[] = {{1000, 10}, {1005, 20}, {1010, 30}, {1019, 40}, {1020, 50}};
    // A value is shown once 10 ms have passed since the last one shown. 20 comes after 5 ms and is
    // dropped, 30 after exactly 10 ms is shown, 40 comes 9 ms after that and is dropped, and 50 is
    // shown at 10 ms. A dropped value does not restart the wait; otherwise 50, only 1 ms after 40,
    // would be lost.
    for (const Step &s : steps) {
      g_test_tick = s.tick;
      page.SetDownloadProgress(s.value);
      positions.push_back(static_cast<int>(SendDlgItemMessageW(dialog, IDC_DOWNLOAD_PROGRESS, PBM_GETPOS, 0, 0)));
    }
    g_test_tick = 1021;  // 1 ms after the last move: the end still comes through
    page.SetDownloadProgress(0xFFFFFFFFu);
    // 0xFFFFFFFF stands for the end and is not a position. Reporting it twice has to do no harm:
    // the page still closes once, with IDOK.
    page.SetDownloadProgress(0xFFFFFFFFu);
  });
  EXPECT_EQ(page.RunModal(), IDOK);
  EXPECT_EQ(positions, (std::vector<int>{10, 10, 30, 30, 50}));

  // The worker that ended before the window existed still closes the page.
  PageDownloading early;
  early.SetDownloadProgress(55);
  early.SetDownloadProgress(0xFFFFFFFFu);
  // The handler does nothing on purpose, so only the end reported before the window existed can
  // close the page.
  qv::ui_test::on_dialog(IDD_DOWNLOADING, [&](HWND) {});
  EXPECT_EQ(early.RunModal(), IDOK);
  PageDownloading::tick_source = GetTickCount;
}

TEST(PageInstallingTest, AFailedDriverStageClosesItWithCancel) {
  wiztest::ResetApp(u"C:\\media");
  InitCommonControls();
  // An entry whose connection has no port on this system: the driver stage fails at once.
  PrinterEntry odd;
  odd.connection_type = 99;
  odd.address = DupText(u"nowhere");
  TheDrvMang().AddPrinterEntry(nullptr);
  // The answer of 1 makes sure the entry is in the list; without it the driver stage would have
  // nothing to fail on.
  ASSERT_EQ(TheDrvMang().AddPrinterEntry(&odd), 1);
  bool shown = false;
  qv::ui_test::on_dialog(IDD_INSTALLING, [&](HWND dialog) {
    shown = true;
    EXPECT_EQ(GetWindowLongW(dialog, GWL_STYLE) & WS_SYSMENU, 0) << "no close box";
    // The worker's messages may come after the loop first runs dry: a far timer keeps the loop waiting for
    // them (up to the test time limit) instead of calling the page unanswered.
    SetTimer(dialog, 1, 600000, nullptr);
  });
  PageInstalling page;
  page.SetPageLink(nullptr, kLinkModal);
  EXPECT_EQ(page.DoModal(nullptr), IDCANCEL);
  EXPECT_TRUE(shown);
  // The page can close before the worker has quite ended. Waiting for the thread keeps the list
  // from being changed under it by the call that follows.
  WaitForSingleObject(TheDrvMang().install_thread, INFINITE);
  TheDrvMang().AddPrinterEntry(nullptr);
}

}  // namespace
