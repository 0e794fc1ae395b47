// The checked formatter for formats that come from data: arguments carry their types, and a directive
// whose argument is missing or of another kind refuses the whole format.
#include "strings/format_engine.h"
#include "win/strings.h"

namespace qv {
namespace {

using fmt::Value;
using fmt::Want;

// Hands out the arguments in order and checks each against what the directive wants. A refusal
// makes render fail, while arguments left over at the end are not an error.
class TypedSource : public fmt::ArgSource {
 public:
  explicit TypedSource(std::initializer_list<FormatArg> args) : args_(args) {}

  bool next(Want want, int, Value &out) override {
    if (next_ >= args_.size()) return false;
    const FormatArg &a = args_.begin()[next_++];
    const bool integral = a.kind() == FormatArg::Kind::Signed || a.kind() == FormatArg::Kind::Unsigned;
    switch (want) {
      case Want::Real:
        if (a.kind() == FormatArg::Kind::Real) out.real = a.real();
        else if (integral) out.real = static_cast<double>(a.integer());
        else return false;
        return true;
      case Want::WideText:
      case Want::NarrowText:
        if (a.kind() != FormatArg::Kind::Text) return false;
        // Text arguments are held as UTF-16 whatever width was asked for, so the renderer is told
        // to take the wide view.
        out.narrow = false;
        out.wide_text = a.text();
        return true;
      case Want::Pointer:
        if (a.kind() != FormatArg::Kind::Pointer) return false;
        out.pointer = a.pointer();
        return true;
      default:
        if (!integral) return false;
        out.integer = a.integer();
        return true;
    }
  }

 private:
  // Only refers to the caller's array, so a source must not outlive the call that received the
  // list.
  std::initializer_list<FormatArg> args_;
  size_t next_ = 0;
};

}  // namespace

std::optional<std::u16string> format_checked(std::u16string_view format, std::initializer_list<FormatArg> args) {
  TypedSource source(args);
  fmt::Options opt;
  opt.checked = true;
  std::u16string out;
  // Text rendered before the refusal is dropped with `out`.
  if (!fmt::render(format, source, opt, out)) return std::nullopt;
  return out;
}

// On refusal the caller gets the format itself, directives and all.
std::u16string format_or_verbatim(std::u16string_view format, std::initializer_list<FormatArg> args) {
  auto s = format_checked(format, args);
  return s ? *s : std::u16string(format);
}

}  // namespace qv
