// A readable listing of a decoded job, one operator a line.
#include <cstdio>
#include <sstream>

#include "pclxl_decode.h"

namespace qv::pclxl {
namespace {

std::string format_number(double v) {
  char buf[32];
  if (v == static_cast<double>(static_cast<long long>(v)))
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  else
    std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string format_value(const Value &v) {
  std::string out(tag_name(v.tag));
  out += ' ';
  if (v.tag == Tag::UByteArray) {
    bool printable = !v.bytes.empty();
    for (uint8_t b : v.bytes) printable = printable && b >= 0x20 && b < 0x7F && b != '"';
    if (printable) return out + '"' + v.text() + '"';
  }
  if (v.numbers.size() == 1 && !v.is_array()) return out + format_number(v.numbers[0]);
  out += v.is_array() ? "[" : "(";
  size_t shown = v.numbers.size() > 32 ? 32 : v.numbers.size();
  for (size_t i = 0; i < shown; ++i) out += (i ? " " : "") + format_number(v.numbers[i]);
  if (shown < v.numbers.size()) out += " ... " + std::to_string(v.numbers.size()) + " elements";
  out += v.is_array() ? "]" : ")";
  return out;
}

// The PJL text around the stream, a line each, with the escape of the UEL shown as '~'.
void text_section(std::ostringstream &out, const char *title, const std::string &text) {
  if (text.empty()) return;
  out << "; " << title << " (" << text.size() << " bytes)\n";
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (auto &c : line)
      if (c == '\x1B') c = '~';
    out << ";   " << line << "\n";
  }
}

// The stream header as text: a byte outside printable ASCII (another producer ends its comment with a NUL)
// shows as \xNN so the line reads whole.
std::string header_text(const std::string &header) {
  std::string out;
  for (unsigned char c : header) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::string listing(const Job &job) {
  std::ostringstream out;
  text_section(out, "job header", job.prefix);
  out << "; " << header_text(job.header) << "\n";
  for (const auto &op : job.operations) {
    char off[16];
    std::snprintf(off, sizeof off, "%08zx ", op.offset);
    out << off << op.name();
    for (const auto &a : op.attributes) out << "  " << attribute_name(a.id) << "=" << format_value(a.value);
    if (op.data) out << "  [data " << op.data->size() << " bytes]";
    out << "\n";
  }
  text_section(out, "trailer", job.suffix);
  return out.str();
}

}  // namespace qv::pclxl
