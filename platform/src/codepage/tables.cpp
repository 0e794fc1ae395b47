// Builds each code page's tables once, from glibc's iconv, then patches the bytes where Windows' tables differ
// from glibc's (C1 holes in the windows-125x pages, the vendor bytes of 932).
#include "codepage/tables.h"

#include <iconv.h>
#include <locale.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "qv/platform.h"

namespace qv::codepage {
namespace {

// Builds a Table for a listed page on first request and keeps it for the life of the process.
// build opens a converter to UTF-16LE, fills the single bytes, then the pairs, patches some single
// bytes, and last inverts the result into encode, so the order of those steps matters. table and
// best_fit share one Cache and its lock, so neither may call the other while holding it. Callers
// pass numbers through resolve first, because the special CP_ values are not in the list.
struct Known {
  UINT code_page;
  const char *iconv_name;
  bool dbcs;
};

// The array size must follow the number of rows: a larger one would leave entries with code page 0
// and a null name.
constexpr std::array<Known, 33> kKnown = {{
    {437, "CP437", false},        {737, "CP737", false},        {775, "CP775", false},
    {850, "CP850", false},        {852, "CP852", false},        {855, "CP855", false},
    {857, "CP857", false},        {860, "CP860", false},        {861, "CP861", false},
    {862, "CP862", false},        {863, "CP863", false},        {865, "CP865", false},
    {866, "CP866", false},        {869, "CP869", false},        {874, "CP874", false},
    {932, "CP932", true},         {936, "CP936", true},         {949, "CP949", true},
    {950, "CP950", true},         {1250, "CP1250", false},      {1251, "CP1251", false},
    {1252, "CP1252", false},      {1253, "CP1253", false},      {1254, "CP1254", false},
    {1255, "CP1255", false},      {1256, "CP1256", false},      {1257, "CP1257", false},
    {1258, "CP1258", false},      {10000, "MACINTOSH", false},  {20127, "ASCII", false},
    {28591, "ISO-8859-1", false}, {28592, "ISO-8859-2", false}, {28605, "ISO-8859-15", false},
}};

const Known *known(UINT cp) {
  for (const auto &k : kKnown)
    if (k.code_page == cp) return &k;
  return nullptr;
}

class Iconv {
 public:
  Iconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv &) = delete;
  Iconv &operator=(const Iconv &) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts all of `in`; nullopt when iconv refuses it. `incomplete` tells a cut-short input from a bad one.
  std::optional<std::string> run(std::string_view in, bool *incomplete = nullptr) {
    // The converter is reused for many inputs, so the state that an earlier failed or cut-short
    // input left behind is cleared first.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 8 + 16, '\0');
    char *src = const_cast<char *>(in.data());
    size_t src_left = in.size();
    char *dst = out.data();
    size_t dst_left = out.size();
    size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
    if (incomplete) *incomplete = rc == static_cast<size_t>(-1) && errno == EINVAL;
    if (rc == static_cast<size_t>(-1) || src_left != 0) return std::nullopt;
    if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - dst_left);
    return out;
  }

 private:
  iconv_t cd_;
};

// One UTF-16 unit from iconv's UTF-16LE output, or kNoChar when the output is not exactly one unit.
WCHAR one_unit(const std::optional<std::string> &utf16) {
  // A character outside the BMP arrives as four bytes and is treated as absent, since a table slot
  // holds one unit.
  if (!utf16 || utf16->size() != 2) return kNoChar;
  return static_cast<WCHAR>(static_cast<BYTE>((*utf16)[0]) | static_cast<BYTE>((*utf16)[1]) << 8);
}

bool lead_byte_of(UINT cp, int b) {
  switch (cp) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return false;
  }
}

// Must run after fill_singles, which would overwrite these values, and before fill_encode, which
// makes them encodable too. A hole at 0x81 on a 125x page becomes U+0081, and U+0081 then encodes
// back to 0x81.
void patch_windows_bytes(Table &t) {
  if (t.code_page >= 1250 && t.code_page <= 1258) {
    for (int b = 0x80; b <= 0x9F; ++b)
      if (t.single[b] == kNoChar) t.single[b] = static_cast<WCHAR>(b);
  }
  if (t.code_page == 932) {
    t.single[0x80] = 0x0080;
    t.single[0xA0] = 0xF8F0;
    t.single[0xFD] = 0xF8F1;
    t.single[0xFE] = 0xF8F2;
    t.single[0xFF] = 0xF8F3;
    t.unicode_default = 0x30FB;
  }
  if (t.code_page == 936) t.single[0x80] = 0x20AC;
}

void fill_singles(Table &t, Iconv &to_utf16) {
  for (int b = 0; b < 256; ++b) {
    t.lead[b] = lead_byte_of(t.code_page, b);
    t.single[b] = kNoChar;
    if (t.lead[b]) continue;
    const char byte = static_cast<char>(b);
    t.single[b] = one_unit(to_utf16.run(std::string_view(&byte, 1)));
  }
}

void fill_pairs(Table &t, Iconv &to_utf16) {
  // With all 65536 slots present, two bytes index directly without a range check: 0x81 and 0x40
  // give slot 0x8140.
  t.pairs.assign(65536, kNoChar);
  for (int lead = 0; lead < 256; ++lead) {
    if (!t.lead[lead]) continue;
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      t.pairs[lead << 8 | trail] = one_unit(to_utf16.run(std::string_view(pair, 2)));
    }
  }
}

// Single bytes win over pairs, lower codes over higher ones; in 932 the NEC-selected IBM rows (0xED, 0xEE)
// are used only for characters that have no other code, which is the choice Windows makes.
void fill_encode(Table &t) {
  t.encode.assign(65536, kNoCode);
  // Counting down makes the lowest byte the last to write, so it wins when two bytes share a
  // character.
  for (int b = 255; b >= 0; --b)
    if (t.single[b] != kNoChar) t.encode[t.single[b]] = static_cast<WORD>(b);
  if (!t.dbcs) return;
  auto pass = [&](bool nec_selected) {
    for (int code = 0x8000; code < 0x10000; ++code) {
      const int lead = code >> 8;
      // The first pass skips those two rows of 932 and the second takes only them; on other pages
      // the second pass skips everything.
      if ((t.code_page == 932 && (lead == 0xED || lead == 0xEE)) != nec_selected) continue;
      WCHAR c = t.pairs[code];
      if (c != kNoChar && t.encode[c] == kNoCode) t.encode[c] = static_cast<WORD>(code);
    }
  };
  pass(false);
  pass(true);
}

std::unique_ptr<Table> build(const Known &k) {
  Iconv to_utf16("UTF-16LE", k.iconv_name);
  if (!to_utf16.ok()) return nullptr;
  auto t = std::make_unique<Table>();
  t->code_page = k.code_page;
  t->dbcs = k.dbcs;
  fill_singles(*t, to_utf16);
  if (t->dbcs) fill_pairs(*t, to_utf16);
  patch_windows_bytes(*t);
  fill_encode(*t);
  return t;
}

struct Cache {
  std::mutex lock;
  std::map<UINT, std::unique_ptr<Table>> tables;
  std::map<std::pair<UINT, WCHAR>, WORD> best_fit;
};

Cache &cache() {
  // Never deleted, so the tables and the pointers handed out stay valid through process exit.
  static Cache *c = new Cache;
  return *c;
}

}  // namespace

UINT resolve(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_THREAD_ACP: return qv::platform::current_settings()->ansi_code_page;
    case CP_OEMCP: return qv::platform::current_settings()->oem_code_page;
    case CP_MACCP: return 10000;
    default: return cp;
  }
}

const Table *table(UINT cp) {
  const Known *k = known(cp);
  if (!k) return nullptr;
  Cache &c = cache();
  std::lock_guard g(c.lock);
  // A page iconv cannot open leaves the slot null, so the build is tried again at the next
  // request. Other threads wait on the lock while a page is built.
  auto &slot = c.tables[cp];
  if (!slot) slot = build(*k);
  return slot.get();
}

WORD best_fit(const Table &t, WCHAR c) {
  if (c >= 0xD800 && c <= 0xDFFF) return kNoCode;
  Cache &cc = cache();
  std::lock_guard g(cc.lock);
  auto key = std::make_pair(t.code_page, c);
  if (auto it = cc.best_fit.find(key); it != cc.best_fit.end()) return it->second;
  WORD code = kNoCode;
  // The name comes from known and not through table, which would take the same non-recursive lock
  // and deadlock.
  std::string target = std::string(known(t.code_page)->iconv_name) + "//TRANSLIT";
  // iconv transliterates with the thread's LC_CTYPE; the C locale has no transliteration table.
  static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // uselocale changes this thread only. The switch has to come before the converter is opened and
  // used, and it is undone below.
  const locale_t previous = utf8_locale ? uselocale(utf8_locale) : nullptr;
  Iconv from_utf16(target.c_str(), "UTF-16LE");
  const char unit[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  if (from_utf16.ok()) {
    auto bytes = from_utf16.run(std::string_view(unit, 2));
    // A replacement counts only when it is one character of the page and not the "unknown" mark.
    if (bytes && bytes->size() == 1 && (*bytes)[0] != '?') {
      // One byte is stored as it is, 0x41 as 0x0041; a pair is packed lead first, 0x81 0x41 as
      // 0x8141.
      code = static_cast<BYTE>((*bytes)[0]);
    } else if (bytes && bytes->size() == 2 && t.dbcs && t.lead[static_cast<BYTE>((*bytes)[0])]) {
      code = static_cast<WORD>(static_cast<BYTE>((*bytes)[0]) << 8 | static_cast<BYTE>((*bytes)[1]));
    }
  }
  if (previous) uselocale(previous);
  // A miss is stored as kNoCode too, so the converter is opened only once per page and character.
  cc.best_fit[key] = code;
  return code;
}

}  // namespace qv::codepage
