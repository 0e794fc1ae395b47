// Print runs at once while the driver is installed again under them: sixteen qvprint processes on one root,
// half of them installing a rebuilt driver folder, each print whole with its own copies; a process that holds
// the render core loaded keeps its file and prints on while another installs a changed one.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "shell_quote.h"
#include "job_attributes.h"
#include "pclxl_decode.h"
#include "qv/modules.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "read_file.h"
#include "windows.h"
#include "winddi.h"
#include "winspool.h"

namespace {
namespace fs = std::filesystem;

constexpr const char *kRenderCore = "QVPDRJ1X.DLL";

using qvtest::quote;

std::vector<uint8_t> bytes_of(const fs::path &file) { return qvtest::read_file<std::vector<uint8_t>>(file); }

fs::path installed_dir() { return *qv::host_path(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3"); }

// Uncollated, so that every page carries the run's copies count in the stream.
std::string qvprint_command(const fs::path &folder, int copies, const fs::path &out) {
  return quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " + quote(folder) +
         " --copies " + std::to_string(copies) + " --set bCollate=0 " + quote(qvtest::source_dir() / "samples" / "sample.qvp") +
         " -o " + quote(out);
}

using qvprint_test::named;

struct Run {
  int status = -1;
  std::string messages;
};

// Starts every command at once (each bounded to 100 s) and waits for all of them.
std::vector<Run> run_at_once(const std::vector<std::string> &commands) {
  std::string script;
  for (size_t i = 0; i < commands.size(); ++i) {
    std::string n = std::to_string(i);
    script += "( timeout 100 " + commands[i] + " > " + quote(qvtest::root() / ("log-" + n)) + " 2>&1; echo $? > " +
              quote(qvtest::root() / ("rc-" + n)) + " ) & ";
  }
  qvtest::run(script + "wait");
  std::vector<Run> runs(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    std::string n = std::to_string(i);
    std::ifstream(qvtest::root() / ("rc-" + n)) >> runs[i].status;
    auto log = bytes_of(qvtest::root() / ("log-" + n));
    runs[i].messages.assign(log.begin(), log.end());
  }
  return runs;
}

// The output decodes as one whole job whose every page carries `copies`; `job` gets it when given.
testing::AssertionResult whole_job(const fs::path &out, int copies, qv::pclxl::Job *job = nullptr) {
  auto bytes = bytes_of(out);
  auto decoded = qv::pclxl::decode_job(bytes);
  if (!decoded)
    return testing::AssertionFailure() << out << " at " << decoded.error.offset << ": " << decoded.error.message;
  if (job) *job = *decoded.job;
  auto ends = decoded.job->all(0x44);  // EndPage
  if (ends.empty()) return testing::AssertionFailure() << out << " has no page";
  for (const auto *end : ends) {
    const qv::pclxl::Attribute *pc = named(*end, "PageCopies");
    if (!pc || pc->value.number() != copies)
      return testing::AssertionFailure() << out << ": PageCopies " << (pc ? pc->value.number() : -1) << ", not "
                                         << copies;
  }
  return testing::AssertionSuccess();
}

// Where the GNU build id lies in a block of ELF notes: {offset, length} within `notes`.
std::optional<std::pair<size_t, size_t>> build_id_in(const uint8_t *notes, size_t size) {
  for (size_t at = 0; at + sizeof(Elf64_Nhdr) <= size;) {
    Elf64_Nhdr n;
    std::memcpy(&n, notes + at, sizeof n);
    size_t name = at + sizeof n, desc = name + ((n.n_namesz + 3) & ~3u);
    if (desc + n.n_descsz > size) break;
    if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 && std::memcmp(notes + name, "GNU", 4) == 0)
      return std::pair{desc, static_cast<size_t>(n.n_descsz)};
    at = desc + ((n.n_descsz + 3) & ~3u);
  }
  return std::nullopt;
}

// The build id's {offset, length} in an ELF file's bytes.
std::optional<std::pair<size_t, size_t>> build_id_of_file(const std::vector<uint8_t> &elf) {
  Elf64_Ehdr eh;
  if (elf.size() < sizeof eh) return std::nullopt;
  std::memcpy(&eh, elf.data(), sizeof eh);
  for (size_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    size_t at = eh.e_phoff + i * sizeof ph;
    if (at + sizeof ph > elf.size()) break;
    std::memcpy(&ph, elf.data() + at, sizeof ph);
    if (ph.p_type != PT_NOTE || ph.p_offset + ph.p_filesz > elf.size()) continue;
    if (auto id = build_id_in(elf.data() + ph.p_offset, ph.p_filesz))
      return std::pair{ph.p_offset + id->first, id->second};
  }
  return std::nullopt;
}

// The build id as the process sees it in the loaded module's mapping.
std::string loaded_build_id(HMODULE module) {
  link_map *map = nullptr;
  if (dlinfo(qv::module_dl_handle(module), RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
  struct Search {
    ElfW(Addr) base;
    std::string id;
  } search{map->l_addr, {}};
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        if (info->dlpi_addr != s->base) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr) &ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_NOTE) continue;
          const auto *notes = reinterpret_cast<const uint8_t *>(info->dlpi_addr + ph.p_vaddr);
          if (auto id = build_id_in(notes, ph.p_memsz)) {
            s->id.assign(reinterpret_cast<const char *>(notes + id->first), id->second);
            return 1;
          }
        }
        return 1;
      },
      &search);
  return search.id;
}

// A copy of the driver folder, and one whose render core is "rebuilt": the same code with another build id.
struct Folders {
  fs::path original, rebuilt;
  std::string original_id, rebuilt_id;
};

Folders make_folders() {
  Folders f{qvtest::root() / "driver-a", qvtest::root() / "driver-b", {}, {}};
  fs::copy(qvtest::driver_dir(), f.original, fs::copy_options::recursive);
  fs::copy(f.original, f.rebuilt, fs::copy_options::recursive);
  auto elf = bytes_of(f.rebuilt / kRenderCore);
  auto id = build_id_of_file(elf);
  if (!id) return f;
  f.original_id.assign(elf.begin() + id->first, elf.begin() + id->first + id->second);
  for (size_t i = 0; i < id->second; ++i) elf[id->first + i] ^= 0x5a;
  f.rebuilt_id.assign(elf.begin() + id->first, elf.begin() + id->first + id->second);
  fs::remove(f.rebuilt / kRenderCore);
  std::ofstream(f.rebuilt / kRenderCore, std::ios::binary)
      .write(reinterpret_cast<const char *>(elf.data()), static_cast<std::streamsize>(elf.size()));
  return f;
}

// The installed driver is exactly `folder`'s files, and no staged file is left beside them.
testing::AssertionResult installed_from(const fs::path &folder) {
  for (const auto &e : fs::directory_iterator(installed_dir())) {
    std::string name = e.path().filename().string();
    if (!fs::exists(folder / name)) return testing::AssertionFailure() << "stray file " << name;
    if (bytes_of(e.path()) != bytes_of(folder / name)) return testing::AssertionFailure() << name << " differs";
  }
  return testing::AssertionSuccess();
}

TEST(DriverReinstall, SixteenPrintRunsAtOnceWhileARebuiltDriverIsInstalled) {
  Folders f = make_folders();
  ASSERT_FALSE(f.rebuilt_id.empty()) << "the render core has no build id";
  std::string messages;
  ASSERT_EQ(qvtest::run(qvprint_command(f.original, 1, qvtest::root() / "first.prn"), &messages), 0) << messages;

  // Runs 0-7 print with the installed driver (their folder is gone), runs 8-15 bring the rebuilt folder.
  constexpr int kRuns = 16;
  std::vector<std::string> commands;
  for (int i = 0; i < kRuns; ++i) {
    fs::path folder = i < kRuns / 2 ? qvtest::root() / "no-such-folder" : f.rebuilt;
    commands.push_back(qvprint_command(folder, i + 1, qvtest::root() / ("out-" + std::to_string(i) + ".prn")));
  }
  auto runs = run_at_once(commands);
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].status, 0) << runs[i].messages;
    EXPECT_TRUE(whole_job(qvtest::root() / ("out-" + std::to_string(i) + ".prn"), i + 1));
  }
  EXPECT_TRUE(installed_from(f.rebuilt));
}

TEST(DriverReinstall, RunsAtOnceOnAFreshRootMakeTheirPrintersAndKeepTheirOwnSettings) {
  // Twelve runs, four to each of three printers that none of them finds made; each has its own title and
  // copies, every third prints on both sides.
  constexpr int kRuns = 12;
  std::vector<std::string> commands;
  for (int i = 0; i < kRuns; ++i) {
    std::string n = std::to_string(i);
    commands.push_back(qvprint_command(qvtest::driver_dir(), i + 1, qvtest::root() / ("out-" + n + ".prn")) +
                       " --printer 'QV Desk " + std::to_string(i % 3) + "' --title Job" + n +
                       (i % 3 == 0 ? " --duplex long" : ""));
  }
  auto runs = run_at_once(commands);
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].status, 0) << runs[i].messages;
    qv::pclxl::Job job;
    ASSERT_TRUE(whole_job(qvtest::root() / ("out-" + std::to_string(i) + ".prn"), i + 1, &job));
    EXPECT_NE(job.prefix.find("@PJL JOB NAME=\"Job" + std::to_string(i) + "\""), std::string::npos) << job.prefix;
    EXPECT_EQ(job.prefix.find("@PJL SET DUPLEX=ON") != std::string::npos, i % 3 == 0) << job.prefix;
    // The sample's pages in their order: A4 portrait, then Letter landscape.
    auto pages = job.all(0x43);
    ASSERT_EQ(pages.size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
      ASSERT_NE(named(*pages[p], "MediaSize"), nullptr);
      ASSERT_NE(named(*pages[p], "Orientation"), nullptr);
      EXPECT_EQ(named(*pages[p], "MediaSize")->value.number(), p == 0 ? 2 : 0);
      EXPECT_EQ(named(*pages[p], "Orientation")->value.number(), p == 0 ? 0 : 1);
    }
  }
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), needed, &needed, &count));
  EXPECT_EQ(count, 3u);
}

TEST(DriverReinstall, ALoadedRenderCoreKeepsItsFileWhileAChangedOneIsInstalled) {
  Folders f = make_folders();
  ASSERT_FALSE(f.rebuilt_id.empty()) << "the render core has no build id";
  std::string messages;
  ASSERT_EQ(qvtest::run(qvprint_command(f.original, 1, qvtest::root() / "first.prn"), &messages), 0) << messages;

  std::u16string core = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QVPDRJ1X.DLL";
  HMODULE held = LoadLibraryW(core.c_str());
  ASSERT_NE(held, nullptr) << GetLastError();
  EXPECT_EQ(loaded_build_id(held), f.original_id);

  // Another process installs the rebuilt render core and prints with it.
  fs::path theirs = qvtest::root() / "theirs.prn";
  ASSERT_EQ(qvtest::run(qvprint_command(f.rebuilt, 2, theirs), &messages), 0) << messages;
  EXPECT_TRUE(whole_job(theirs, 2));
  EXPECT_TRUE(installed_from(f.rebuilt));

  // This process still sees the file it loaded, and prints with it.
  EXPECT_EQ(loaded_build_id(held), f.original_id);
  fs::path ours = qvtest::root() / "ours.prn";
  std::u16string output = qv::windows_path(ours.string());
  HDC dc = CreateDCW(u"WINSPOOL", u"QV RXT410", nullptr, nullptr);
  ASSERT_NE(dc, nullptr) << GetLastError();
  DOCINFOW di{sizeof(DOCINFOW), u"held", output.c_str(), nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_TRUE(TextOutW(dc, 100, 100, u"still printing", 14));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_TRUE(whole_job(ours, 1));
  FreeLibrary(held);
}

}  // namespace
