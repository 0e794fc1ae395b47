// The graphics entry stub loads the render core from its own folder, hands the engine its 31 entries, and
// forwards every call unchanged to the handler the render core reported; without a render core each
// forwarder gives its empty-slot answer and nothing stays loaded.
#include <gtest/gtest.h>

#include <windows.h>
#include <winddi.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "call_words.h"
#include "ddi_handlers.h"
#include "qvtest.h"
#include "render_core_binding.h"

namespace {
namespace fs = std::filesystem;

// LoadStub copies the files to drive_c\drv under the test root, and these are the same places as
// Windows paths. The full core path also lets tests ask whether that very file is loaded.
constexpr WCHAR kStubPath[] = u"C:\\drv\\QVPDRJ1G.DLL";
constexpr WCHAR kCorePath[] = u"C:\\drv\\QVPDRJ1X.DLL";

// The stub, and when `core` names a fake render core, that core beside it.
HMODULE LoadStub(const char *core) {
  // This host folder is what the loader sees as C:\drv.
  fs::path folder = qvtest::root() / "drive_c" / "drv";
  fs::create_directories(folder);
  // copy_file without options fails when the target exists, so a root takes one LoadStub call.
  fs::copy_file(qvtest::driver_dir() / "QVPDRJ1G.DLL", folder / "QVPDRJ1G.DLL");
  // The core has to lie beside the stub before the driver is enabled. Null copies none, which is
  // the "missing" case of UnboundStub.
  if (core != nullptr) fs::copy_file(fs::path(QV_FAKE_CORE_DIR) / core / "QVPDRJ1X.DLL", folder / "QVPDRJ1X.DLL");
  return LoadLibraryW(kStubPath);
}

// Looks a function up by name and casts it to Fn. Callers compare the result with null before they
// call it.
template <typename Fn>
Fn Export(HMODULE module, const char *name) {
  return FromPfn<Fn>(GetProcAddress(module, name));
}

// Argument k of a call: pointers and numbers that differ from each other and from every other argument.
template <typename T>
T ArgumentValue(size_t k) {
  // Argument 0 becomes 0x10000 and argument 2 becomes 0x10200. The fake handlers only record these
  // pointers, so they need not point at memory.
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(0x10000 + 0x100 * k));
  } else {
    // Argument 2 becomes 9. The values stay small so that narrow parameter types hold them too.
    return static_cast<T>(7 + k);
  }
}

struct CallResult {
  ULONG_PTR value = 0;                // the answer, 0 for a function without one
  std::vector<ULONG_PTR> arguments;   // what was passed
};

// Only declared: a type that is not a plain function pointer fails to compile here.
template <typename Fn>
struct Caller;

// Takes a handler type apart into answer and parameters, so one piece of code can call each DDI
// function with made-up arguments.
template <typename R, typename... A>
struct Caller<R (*)(A...)> {
  // Erases the signature: every instance has the type CallResult (*)(PFN), which lets kForwarded
  // keep them in one array.
  static CallResult Call(PFN pfn) {
    return CallWith(FromPfn<R (*)(A...)>(pfn), std::index_sequence_for<A...>{});
  }
  template <size_t... K>
  static CallResult CallWith(R (*fn)(A...), std::index_sequence<K...>) {
    // ArgumentValue depends only on type and position, so these recorded words equal the ones
    // passed in the call below.
    CallResult result{0, {AsWord(ArgumentValue<A>(K))...}};
    if constexpr (std::is_void_v<R>) {
      fn(ArgumentValue<A>(K)...);
    } else {
      // A negative 32-bit answer is sign-extended here: -1 becomes a word of all one bits, which
      // is why unbound answers are compared by their low 32 bits.
      result.value = AsWord(fn(ArgumentValue<A>(K)...));
    }
    return result;
  }
};

enum class Answer { None, Number, Pointer };

// One expected table entry: how to call it and what it must answer with and without a render core.
struct Forwarded {
  ULONG index;
  CallResult (*call)(PFN);
  Answer answer;      // what the fake handler gives back
  ULONG_PTR unbound;  // what an empty slot gives, as the low 32 bits
};

// Pastes the DDI name onto INDEX_ and PFN_, so index, signature and answer kind come from the same
// name and cannot drift apart.
#define ROW(name, unbound)                                                                            \
  Forwarded {                                                                                         \
    INDEX_##name, &Caller<PFN_##name>::Call, ReturnKind<PFN_##name>::kAnswer, unbound                \
  }

template <typename Fn>
struct ReturnKind;
template <typename R, typename... A>
struct ReturnKind<R (*)(A...)> {
  // Works out the answer kind from the return type, which selects the formula the fake core used
  // for its answer.
  static constexpr Answer kAnswer =
      std::is_void_v<R> ? Answer::None : std::is_pointer_v<R> ? Answer::Pointer : Answer::Number;
};

// The stub's table after its own DrvDisableDriver, in order.
const std::array<Forwarded, 30> kForwarded = {{
    ROW(DrvEnablePDEV, 0),      ROW(DrvResetPDEV, 0),         ROW(DrvCompletePDEV, 0),
    ROW(DrvDisablePDEV, 0),     ROW(DrvEnableSurface, 0),     ROW(DrvDisableSurface, 0),
    ROW(DrvBitBlt, 0),          ROW(DrvStretchBlt, 0),        ROW(DrvCopyBits, 0),
    ROW(DrvGradientFill, 0),    ROW(DrvStretchBltROP, 0),     ROW(DrvTextOut, 0),
    ROW(DrvGetGlyphMode, 0),    ROW(DrvRealizeBrush, 0),      ROW(DrvPaint, 0),
    ROW(DrvFillPath, 0),        ROW(DrvStrokeAndFillPath, 0), ROW(DrvLineTo, 0),
    ROW(DrvStrokePath, 0),      ROW(DrvStartDoc, 0),          ROW(DrvStartPage, 0),
    ROW(DrvSendPage, 0),        ROW(DrvEndDoc, 0),            ROW(DrvStartBanding, 0),
    ROW(DrvNextBand, 0),        ROW(DrvQueryFont, 0),         ROW(DrvQueryFontTree, 0),
    ROW(DrvQueryFontData, 0xFFFFFFFF), ROW(DrvDestroyFont, 0), ROW(DrvEscape, 0xFFFFFFFF),
}};

// Stays all zero when the core is not loaded.
struct LastCall {
  ULONG index = 0, count = 0, calls = 0;
  ULONG_PTR args[16] = {};
};

// GetModuleHandleW takes no reference, so looking for the core here does not keep it loaded.
LastCall ReadLastCall() {
  using Fn = void(WINAPI *)(ULONG *, ULONG *, ULONG_PTR *, ULONG *);
  HMODULE core = GetModuleHandleW(kCorePath);
  LastCall last;
  auto read = core != nullptr ? Export<Fn>(core, "FakeCoreLastCall") : nullptr;
  if (read != nullptr) read(&last.index, &last.count, last.args, &last.calls);
  return last;
}

// Uses EXPECT because ASSERT cannot leave a function that returns a value. A failed lookup gives
// back a zeroed record.
DRVENABLEDATA EnableDriver(HMODULE stub) {
  auto enable = Export<PFN_DrvEnableDriver>(stub, "DrvEnableDriver");
  DRVENABLEDATA data{};
  EXPECT_NE(enable, nullptr);
  if (enable != nullptr) {
    EXPECT_TRUE(enable(0x20000, sizeof data, &data)) << GetLastError();
  }
  return data;
}

// Entry 0 is the stub's own DrvDisableDriver, so row i sits at entry i + 1: row 29, DrvEscape, is
// entry 30, and 31 entries result.
void ExpectTableShape(const DRVENABLEDATA &data) {
  ASSERT_EQ(data.iDriverVersion, 0x20000u);
  ASSERT_EQ(data.c, 31u);
  ASSERT_NE(data.pdrvfn, nullptr);
  EXPECT_EQ(data.pdrvfn[0].iFunc, ULONG(INDEX_DrvDisableDriver));
  for (size_t i = 0; i < kForwarded.size(); ++i) EXPECT_EQ(data.pdrvfn[i + 1].iFunc, kForwarded[i].index) << i;
}

TEST(GraphicsEntryStub, ForwardsEveryCallUnchangedToTheBoundHandler) {
  HMODULE stub = LoadStub("full");
  ASSERT_NE(stub, nullptr) << GetLastError();
  DRVENABLEDATA data = EnableDriver(stub);
  ExpectTableShape(data);
  for (size_t i = 0; i < kForwarded.size(); ++i) {
    const Forwarded &row = kForwarded[i];
    CallResult sent = row.call(data.pdrvfn[i + 1].pfn);
    // Read straight after the call, because the fake core keeps just its latest one.
    LastCall got = ReadLastCall();
    EXPECT_EQ(got.index, row.index) << "entry " << i + 1;
    ASSERT_EQ(got.count, sent.arguments.size()) << "index " << row.index;
    for (size_t k = 0; k < sent.arguments.size(); ++k) {
      EXPECT_EQ(got.args[k], sent.arguments[k]) << "index " << row.index << " argument " << k;
    }
    // The later of the fake's two DrvEscape entries is the one bound.
    ULONG_PTR expected = row.answer == Answer::None    ? 0
                         : row.answer == Answer::Pointer ? 0x1000 + row.index
                                                         : 100 + row.index;
    // DrvEscape has index 24 and must answer 124. The fake's earlier entry for it would answer
    // 1100.
    EXPECT_EQ(sent.value, expected) << "index " << row.index;
  }
}

TEST(GraphicsEntryStub, NeverCallsTheRenderCoresDisableDriverOrOutlineHandler) {
  HMODULE stub = LoadStub("full");
  ASSERT_NE(stub, nullptr);
  DRVENABLEDATA data = EnableDriver(stub);
  ASSERT_EQ(data.c, 31u);
  for (ULONG i = 0; i < data.c; ++i) {
    EXPECT_NE(data.pdrvfn[i].iFunc, ULONG(INDEX_DrvQueryTrueTypeOutline));
    EXPECT_NE(data.pdrvfn[i].iFunc, ULONG(INDEX_DrvPlgBlt));  // bound when offered, never forwarded
  }
  FromPfn<PFN_DrvDisableDriver>(data.pdrvfn[0].pfn)();
  // The call went through table entry 0, yet the core counted none: the stub answers it without
  // forwarding.
  EXPECT_EQ(ReadLastCall().calls, 0u);
  EXPECT_EQ(data.pdrvfn[0].pfn, Export<PFN>(stub, "DrvDisableDriver"));
}

TEST(GraphicsEntryStub, EnablingTwiceKeepsTheSameHandlersAndUnloadsNothing) {
  HMODULE stub = LoadStub("full");
  ASSERT_NE(stub, nullptr);
  DRVENABLEDATA first = EnableDriver(stub);
  DRVENABLEDATA second = EnableDriver(stub);
  ASSERT_EQ(second.c, 31u);
  // Both calls hand out the same table address, so a pointer taken from the first result still
  // fits after the second.
  EXPECT_EQ(first.pdrvfn, second.pdrvfn);
  FromPfn<PFN_DrvDisableDriver>(second.pdrvfn[0].pfn)();
  ASSERT_NE(GetModuleHandleW(kCorePath), nullptr);
  auto escape = FromPfn<PFN_DrvEscape>(second.pdrvfn[30].pfn);
  // An unbound DrvEscape would answer 0xFFFFFFFF, so this number shows the handler survived the
  // disable call.
  EXPECT_EQ(escape(nullptr, 1, 0, nullptr, 0, nullptr), 100u + INDEX_DrvEscape);
}

// Without a usable render core every forwarder answers for an empty slot and the core is not kept loaded.
class UnboundStub : public ::testing::TestWithParam<const char *> {};

TEST_P(UnboundStub, EveryForwarderGivesItsEmptySlotAnswer) {
  HMODULE stub = LoadStub(GetParam());
  ASSERT_NE(stub, nullptr) << GetLastError();
  DRVENABLEDATA data = EnableDriver(stub);
  ExpectTableShape(data);
  for (size_t i = 0; i < kForwarded.size(); ++i) {
    CallResult sent = kForwarded[i].call(data.pdrvfn[i + 1].pfn);
    // Cut to 32 bits so that a sign-extended -1 matches 0xFFFFFFFF.
    EXPECT_EQ(static_cast<uint32_t>(sent.value), kForwarded[i].unbound) << "index " << kForwarded[i].index;
  }
  // For "empty", "no_export" and "too_big" the file exists, so here the stub must have released
  // it.
  EXPECT_EQ(GetModuleHandleW(kCorePath), nullptr);
}

// The null parameter needs a name of its own, because std::string cannot be built from null.
INSTANTIATE_TEST_SUITE_P(Cores, UnboundStub,
                         ::testing::Values(nullptr, "empty", "no_export", "too_big"),
                         [](const auto &info) { return std::string(info.param ? info.param : "missing"); });

TEST(GraphicsEntryStub, RefusesAnOldEngineOrAShortEnableRecord) {
  HMODULE stub = LoadStub(nullptr);
  ASSERT_NE(stub, nullptr);
  auto enable = Export<PFN_DrvEnableDriver>(stub, "DrvEnableDriver");
  ASSERT_NE(enable, nullptr);
  struct Case {
    ULONG version, size;
    BOOL ok;
  };
  // The refused cases miss by one: version 0x1FFFF against 0x20000, and 15 bytes against the 16 of
  // a 64-bit DRVENABLEDATA. A newer engine, 0x30000, is still told 0x20000.
  for (Case c : {Case{0x1FFFF, 16, FALSE}, Case{0x20000, 15, FALSE}, Case{0x20000, 16, TRUE},
                 Case{0x30000, 16, TRUE}}) {
    DRVENABLEDATA data{};
    SetLastError(0);
    EXPECT_EQ(enable(c.version, c.size, &data), c.ok) << std::hex << c.version << " " << c.size;
    if (c.ok) {
      EXPECT_EQ(data.iDriverVersion, 0x20000u);
      EXPECT_EQ(data.c, 31u);
    } else {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_DRIVER_LEVEL));
      // A refused call leaves the zeroed record without a table.
      EXPECT_EQ(data.pdrvfn, nullptr);
    }
  }
}

TEST(GraphicsEntryStub, QueryDriverInfoAnswersOnlyTheUserModeQuery) {
  HMODULE stub = LoadStub(nullptr);
  ASSERT_NE(stub, nullptr);
  auto query = Export<PFN_DrvQueryDriverInfo>(stub, "DrvQueryDriverInfo");
  ASSERT_NE(query, nullptr);
  struct Case {
    DWORD mode, size;
    BOOL ok;
    DWORD error, needed;
  };
  // An unknown query leaves the needed size at its preset 99, while a short buffer still learns
  // that 4 bytes are needed.
  for (Case c : {Case{DRVQUERY_USERMODE, 4, TRUE, 0, 4}, Case{DRVQUERY_USERMODE, 3, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
                 Case{2, 4, FALSE, ERROR_INVALID_PARAMETER, 99}}) {
    // The 0xEE filling shows whether a refused query wrote to the buffer.
    BYTE buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    DWORD needed = 99;
    SetLastError(0);
    EXPECT_EQ(query(c.mode, buffer, c.size, &needed), c.ok) << c.mode << " " << c.size;
    EXPECT_EQ(needed, c.needed);
    if (c.ok) {
      // The answer is the DWORD 1 in little-endian order: first byte 1, last byte 0.
      EXPECT_EQ(buffer[0], 1);
      EXPECT_EQ(buffer[3], 0);
    } else {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(buffer[0], 0xEE);
    }
  }
  // Null for both the buffer and the needed size must be survived and reported like a short
  // buffer.
  EXPECT_FALSE(query(DRVQUERY_USERMODE, nullptr, 4, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(GraphicsEntryStub, BothSpoolerNamesAreOneFunctionAnsweringZero) {
  HMODULE stub = LoadStub(nullptr);
  ASSERT_NE(stub, nullptr);
  using Fn = ULONG_PTR(WINAPI *)();
  auto table = Export<Fn>(stub, "GetFunctionTable");
  ASSERT_NE(table, nullptr);
  // The two exports share one address, not merely one answer.
  EXPECT_EQ(Export<Fn>(stub, "SetChildInfo"), table);
  EXPECT_EQ(table(), 0u);
}

TEST(RenderCorePath, ReplacesTheFileNameAndRefusesWhatDoesNotFit) {
  WCHAR out[32] = {};
  ASSERT_TRUE(qv::stub::RenderCorePath(u"C:\\a\\b\\QVPDRJ1G.DLL", out, 32));
  EXPECT_EQ(std::u16string(out), u"C:\\a\\b\\QVPDRJ1X.DLL");
  EXPECT_FALSE(qv::stub::RenderCorePath(u"QVPDRJ1G.DLL", out, 32));  // no folder
  // "C:\a\b\" is 7 characters: 7 + 12 + the terminator need 20.
  EXPECT_TRUE(qv::stub::RenderCorePath(u"C:\\a\\b\\x", out, 20));
  EXPECT_FALSE(qv::stub::RenderCorePath(u"C:\\a\\b\\x", out, 19));
}

TEST(StoreHandlers, ALaterEntryWinsAndUnknownIndicesAreSkipped) {
  qv::stub::HandlerSlots slots{};
  // Small made-up addresses tell the entries apart. They are stored and compared, not called.
  auto fake = [](uintptr_t n) { return reinterpret_cast<PFN>(n); };
  const DRVFN entries[] = {{INDEX_DrvEscape, fake(1)}, {INDEX_DrvDisableDriver, fake(2)},
                           {INDEX_DrvQueryTrueTypeOutline, fake(3)}, {200, fake(4)},
                           {INDEX_DrvEscape, fake(5)}, {INDEX_DrvTransparentBlt, fake(6)}};
  qv::stub::StoreHandlers(slots, entries, 6);
  EXPECT_EQ(slots[qv::stub::SlotOf(INDEX_DrvEscape)], fake(5));
  EXPECT_EQ(slots[qv::stub::SlotOf(INDEX_DrvTransparentBlt)], fake(6));
  EXPECT_EQ(qv::stub::SlotOf(INDEX_DrvDisableDriver), -1);
  EXPECT_EQ(qv::stub::SlotOf(INDEX_DrvQueryTrueTypeOutline), -1);
  size_t filled = 0;
  for (PFN p : slots) filled += p != nullptr;
  // Six entries fill two slots: DrvEscape's two share one, DrvTransparentBlt takes the other, and
  // the remaining three have no slot.
  EXPECT_EQ(filled, 2u);
}

}  // namespace
