/*
 * Turns a PCL XL stream in its little-endian binary form into a list of operations, each with its
 * attributes and embedded data. decode_job finds the stream header, reads the protocol class and
 * revision, and passes the bytes behind it to StreamDecoder, which gathers values into attributes
 * and attributes into the next operator. check_nesting then tests the order of sessions and pages.
 * decode_stream runs the same decoder on a bare body, without the header and nesting steps. The
 * job is filled in only on success; a failure leaves an offset and a message.
 */
#include "pclxl_decode.h"

#include <cstring>

namespace qv::pclxl {
namespace {

constexpr uint8_t kAttrUByte = 0xF8, kAttrUInt16 = 0xF9, kDataLength = 0xFA, kDataLengthByte = 0xFB;
constexpr std::string_view kUel = "\x1B%-12345X";
// The leading space belongs to the match: the binding character stands right before it, and
// decode_job steps back one byte to reach it.
constexpr std::string_view kHeaderText = " HP-PCL XL;";

// Skipped between elements only; the same bytes inside a value or embedded data are taken as
// content.
bool is_whitespace(uint8_t b) { return b == 0x00 || (b >= 0x09 && b <= 0x0D) || b == 0x20; }

// Element kind of a tag: 0 ubyte, 1 uint16, 2 uint32, 3 sint16, 4 sint32, 5 real32.
constexpr size_t kElementSize[6] = {1, 2, 4, 2, 4, 4};

// The high five bits give the shape (0xC0 single, 0xC8 array, 0xD0 pair, 0xE0 four values) and the
// low three the element kind, so 0xD1 is a pair of uint16. Refusing kinds above 5 keeps the index
// into kElementSize in range.
bool is_value_tag(uint8_t b) {
  uint8_t kind = b & 0x07;
  if (kind > 5) return false;
  return (b & 0xF8) == 0xC0 || (b & 0xF8) == 0xC8 || (b & 0xF8) == 0xD0 || (b & 0xF8) == 0xE0;
}

// A cursor over the stream that cannot pass its end; every read says whether it succeeded.
class Cursor {
 public:
  // base is the position of these bytes in the larger input, so reported offsets fit that input.
  Cursor(std::span<const uint8_t> bytes, size_t base) : bytes_(bytes), base_(base) {}
  bool at_end() const { return pos_ >= bytes_.size(); }
  size_t offset() const { return base_ + pos_; }
  // Can't wrap, because pos_ never moves beyond the size.
  size_t remaining() const { return bytes_.size() - pos_; }
  // Needs at least one byte left; run checks at_end first.
  uint8_t peek() const { return bytes_[pos_]; }
  bool starts_with(std::string_view s) const {
    return remaining() >= s.size() && std::memcmp(bytes_.data() + pos_, s.data(), s.size()) == 0;
  }
  // All or nothing: when too few bytes remain, neither the output nor the position changes.
  bool read(void *out, size_t n) {
    if (remaining() < n) return false;
    std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool skip(size_t n) {
    if (remaining() < n) return false;
    pos_ += n;
    return true;
  }
  std::span<const uint8_t> rest() const { return bytes_.subspan(pos_); }

 private:
  std::span<const uint8_t> bytes_;
  size_t base_;
  size_t pos_ = 0;
};

// Reads low byte first and needs the kind's full size at p. The bytes FF FF give 65535 as uint16
// and -1 as sint16. A double holds every 32-bit integer exactly.
double read_element(const uint8_t *p, uint8_t kind) {
  switch (kind) {
    case 0: return p[0];
    case 1: return static_cast<uint16_t>(p[0] | p[1] << 8);
    case 2: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    case 3: return static_cast<int16_t>(p[0] | p[1] << 8);
    case 4: return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    default: {
      uint32_t u = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
      float f;
      // Copies the bit pattern; a cast would convert the integer's value instead.
      std::memcpy(&f, &u, 4);
      return f;
    }
  }
}

class StreamDecoder {
 public:
  StreamDecoder(std::span<const uint8_t> bytes, size_t base) : cur_(bytes, base) {}

  // Decodes until the end of the bytes or a UEL; `uel_at` tells where the UEL began (npos if none).
  bool run(std::vector<Operation> &ops, DecodeError &err, size_t &uel_at) {
    uel_at = std::string::npos;
    // At most one value waits for its attribute identifier, and finished attributes wait in attrs
    // for their operator. Both have to be empty wherever a stream may end.
    bool have_value = false;
    Value value;
    size_t value_offset = 0;
    std::vector<Attribute> attrs;
    while (!cur_.at_end()) {
      uint8_t b = cur_.peek();
      size_t at = cur_.offset();
      if (is_whitespace(b)) {
        cur_.skip(1);
        continue;
      }
      if (b == 0x1B) {
        // The whole sequence has to match, as an escape byte has no other meaning between
        // elements.
        if (!cur_.starts_with(kUel)) return fail(err, at, "escape byte that does not begin a UEL");
        if (have_value || !attrs.empty()) return fail(err, at, "UEL inside an unfinished operator");
        uel_at = at;
        return true;
      }
      if (is_value_tag(b)) {
        if (have_value) return fail(err, at, "value follows a value without an attribute identifier");
        cur_.skip(1);
        value = Value{};
        value_offset = at;
        if (!read_value(b, value, err)) return false;
        have_value = true;
        continue;
      }
      if (b == kAttrUByte || b == kAttrUInt16) {
        if (!have_value) return fail(err, at, "attribute identifier without a value");
        cur_.skip(1);
        uint16_t id = 0;
        if (b == kAttrUByte) {
          uint8_t v;
          if (!cur_.read(&v, 1)) return fail(err, at, "attribute identifier cut off by the end of the stream");
          id = v;
        } else {
          uint8_t v[2];
          if (!cur_.read(v, 2)) return fail(err, at, "attribute identifier cut off by the end of the stream");
          id = static_cast<uint16_t>(v[0] | v[1] << 8);
        }
        // The value's own offset is kept rather than the identifier's, so it points at the tag
        // where the attribute starts.
        attrs.push_back(Attribute{id, std::move(value), value_offset});
        have_value = false;
        continue;
      }
      if (b == kDataLength || b == kDataLengthByte) {
        if (have_value || !attrs.empty()) return fail(err, at, "embedded data inside an unfinished operator");
        // Data belongs to the operator just before it, and each operator takes one block at most.
        if (ops.empty() || ops.back().data) return fail(err, at, "embedded data that follows no operator");
        cur_.skip(1);
        uint32_t n = 0;
        if (b == kDataLengthByte) {
          uint8_t v;
          if (!cur_.read(&v, 1)) return fail(err, at, "data length cut off by the end of the stream");
          n = v;
        } else {
          uint8_t v[4];
          if (!cur_.read(v, 4)) return fail(err, at, "data length cut off by the end of the stream");
          n = v[0] | v[1] << 8 | v[2] << 16 | static_cast<uint32_t>(v[3]) << 24;
        }
        // Checked before copying, so a false length can't read past the end or allocate memory for
        // bytes that aren't there.
        if (cur_.remaining() < n)
          return fail(err, at, "embedded data of " + std::to_string(n) + " bytes runs past the end of the stream");
        auto rest = cur_.rest();
        ops.back().data.emplace(rest.begin(), rest.begin() + n);
        cur_.skip(n);
        continue;
      }
      // An empty name marks a byte that is not an operator. This test comes last, after the other
      // element types have been ruled out.
      if (!operator_name(b).empty()) {
        if (have_value) return fail(err, value_offset, "value without an attribute identifier before an operator");
        cur_.skip(1);
        Operation op;
        op.op = b;
        op.offset = at;
        op.attributes = std::move(attrs);
        // A moved-from vector has no guaranteed content, so it is emptied before it collects the
        // next operator's attributes.
        attrs.clear();
        ops.push_back(std::move(op));
        continue;
      }
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", b);
      return fail(err, at, std::string("byte ") + hex + " is neither a tag, an attribute, data nor an operator");
    }
    if (have_value || !attrs.empty()) return fail(err, cur_.offset(), "stream ends inside an operator's attributes");
    return true;
  }

 private:
  static bool fail(DecodeError &err, size_t at, std::string msg) {
    err.offset = at;
    err.message = std::move(msg);
    return false;
  }

  // The caller has already consumed the tag, hence the step back by one for error offsets. An
  // array's length carries a tag of its own: C8 C0 03 announces three ubytes, and C9 C1 02 01
  // announces 258 uint16 values, 516 bytes in all.
  bool read_value(uint8_t tag, Value &v, DecodeError &err) {
    size_t at = cur_.offset() - 1;
    v.tag = static_cast<Tag>(tag);
    uint8_t kind = tag & 0x07;
    size_t esize = kElementSize[kind];
    size_t count = 1;
    uint8_t group = tag & 0xF8;
    if (group == 0xD0) count = 2;
    if (group == 0xE0) count = 4;
    if (group == 0xC8) {
      uint8_t ctag;
      if (!cur_.read(&ctag, 1)) return fail(err, at, "array cut off before its length");
      if (ctag == 0xC0) {
        uint8_t n;
        if (!cur_.read(&n, 1)) return fail(err, at, "array length cut off");
        count = n;
      } else if (ctag == 0xC1) {
        uint8_t n[2];
        if (!cur_.read(n, 2)) return fail(err, at, "array length cut off");
        count = static_cast<size_t>(n[0] | n[1] << 8);
      } else {
        return fail(err, at, "array length is not a ubyte or uint16");
      }
    }
    // The count is at most 65535 and an element at most 4 bytes, so the product can't overflow.
    if (cur_.remaining() < count * esize)
      return fail(err, at, std::string(tag_name(v.tag)) + " runs past the end of the stream");
    auto rest = cur_.rest();
    v.numbers.reserve(count);
    for (size_t i = 0; i < count; ++i) v.numbers.push_back(read_element(rest.data() + i * esize, kind));
    // Ubyte arrays are kept as raw bytes as well as numbers, so they can be used without
    // converting back.
    if (group == 0xC8 && kind == 0) v.bytes.assign(rest.begin(), rest.begin() + count);
    cur_.skip(count * esize);
    return true;
  }

  Cursor cur_;
};

// Session and page operators must pair up in order.
bool check_nesting(const std::vector<Operation> &ops, bool allow_partial, DecodeError &err, size_t end_offset) {
  // allow_partial accepts pages without a session, an EndPage without its BeginPage, and a missing
  // EndSession. The other rules still hold: a second BeginPage inside a page fails, and so does
  // any operator after EndSession.
  bool in_session = false, in_page = false, ended = false;
  for (const auto &op : ops) {
    auto fail = [&](const char *msg) {
      err.offset = op.offset;
      err.message = msg;
      return false;
    };
    if (ended) return fail("operator after EndSession");
    switch (op.op) {
      case 0x41:
        if (in_session) return fail("BeginSession inside a session");
        in_session = true;
        break;
      case 0x42:
        if (!in_session) return fail("EndSession without BeginSession");
        if (in_page) return fail("EndSession inside a page");
        in_session = false;
        ended = true;
        break;
      case 0x43:
        if (in_page) return fail("BeginPage inside a page");
        if (!in_session && !allow_partial) return fail("BeginPage outside a session");
        in_page = true;
        break;
      case 0x44:
        if (!in_page && !allow_partial) return fail("EndPage without BeginPage");
        in_page = false;
        break;
      default:
        break;
    }
  }
  if (!allow_partial && !ended) {
    // No single operator is at fault here, so the error points at the end of the body.
    err.offset = end_offset;
    err.message = "stream ends before EndSession";
    return false;
  }
  return true;
}

}  // namespace

// Returns the first match if an identifier is repeated, or null if there is none. The pointer
// leads into this operation's attributes and lasts only as long as they do.
const Attribute *Operation::find(uint16_t id) const {
  for (const auto &a : attributes)
    if (a.id == id) return &a;
  return nullptr;
}

std::string_view Operation::name() const { return operator_name(op); }

// Keeps stream order. The pointers lead into operations, so they must not outlive it or be used
// after it is changed.
std::vector<const Operation *> Job::all(uint8_t op) const {
  std::vector<const Operation *> out;
  for (const auto &o : operations)
    if (o.op == op) out.push_back(&o);
  return out;
}

DecodeResult decode_stream(std::span<const uint8_t> bytes, size_t base_offset) {
  DecodeResult r;
  Job job;
  size_t uel_at;
  StreamDecoder d(bytes, base_offset);
  if (!d.run(job.operations, r.error, uel_at)) return r;
  // A bare body has no place for a UEL, so one that decode_job would take as the end is an error
  // here.
  if (uel_at != std::string::npos) {
    r.error = {uel_at, "UEL inside a stream body"};
    return r;
  }
  r.job = std::move(job);
  return r;
}

DecodeResult decode_job(std::span<const uint8_t> bytes, bool allow_partial) {
  DecodeResult r;
  std::string_view all(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  size_t h = all.find(kHeaderText);
  // The text counts only right after a binding character, so a mention of it in the job's leading
  // text is passed over. Testing h == 0 first keeps h - 1 in range.
  while (h != std::string_view::npos && (h == 0 || (all[h - 1] != ')' && all[h - 1] != '(')))
    h = all.find(kHeaderText, h + 1);
  if (h == std::string_view::npos) {
    r.error = {0, "no PCL XL stream header"};
    return r;
  }
  size_t start = h - 1;
  if (all[start] == '(') {
    r.error = {start, "big-endian binding is not read"};
    return r;
  }
  // The header text has no line feed in it, so the one found lies behind it and the header is long
  // enough for the cut made below.
  size_t lf = all.find('\n', start);
  if (lf == std::string_view::npos) {
    r.error = {start, "stream header has no line feed"};
    return r;
  }
  Job job;
  job.prefix = std::string(all.substr(0, start));
  job.header = std::string(all.substr(start, lf - start));
  job.stream_offset = lf + 1;
  // ") HP-PCL XL;class;revision[;comment]"
  std::string_view fields = std::string_view(job.header).substr(1 + kHeaderText.size());
  int cls = 0, rev = 0;
  size_t i = 0;
  // Reads digits from i onward and succeeds for one to five of them, leaving i on the first byte
  // that is not a digit.
  auto number = [&](int &out) {
    size_t b = i;
    while (i < fields.size() && fields[i] >= '0' && fields[i] <= '9') out = out * 10 + (fields[i++] - '0');
    return i > b && i - b < 6;
  };
  // The order matters, as each test moves i: for "2;0;" it reads class 2, steps over the semicolon
  // and reads revision 0. What follows the revision is not examined.
  if (!number(cls) || i >= fields.size() || fields[i++] != ';' || !number(rev)) {
    r.error = {start, "stream header does not name a protocol class and revision"};
    return r;
  }
  job.protocol_class = cls;
  job.protocol_revision = rev;

  size_t uel_at;
  // The offset is passed along so that errors and operations count from the start of the whole
  // input.
  StreamDecoder d(bytes.subspan(job.stream_offset), job.stream_offset);
  if (!d.run(job.operations, r.error, uel_at)) return r;
  size_t end = uel_at == std::string::npos ? bytes.size() : uel_at;
  if (!check_nesting(job.operations, allow_partial, r.error, end)) return r;
  // The suffix begins with the UEL itself and runs to the end of the input; without a UEL it stays
  // empty.
  if (uel_at != std::string::npos) job.suffix = std::string(all.substr(uel_at));
  r.job = std::move(job);
  return r;
}

}  // namespace qv::pclxl
