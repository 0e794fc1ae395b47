// qvprint: prints a page-description file through a printer of the spooler into an output file, or to the
// printer's own port.
// Exit status: 0 printed, 1 bad command line or input file (nothing printed), 2 printing failed.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "driver_devmode.h"
#include "page_file.h"
#include "print_job.h"
#include "print_options.h"
#include "printer_setup.h"
#include "qv/platform.h"

namespace {

int fail(int status, const std::string &message) { return qvprint::report_failure("qvprint", status, message); }

}  // namespace

int main(int argc, char **argv) {
  auto options = qvprint::parse_arguments(argc, argv, qvprint::program_dir(argv[0]), std::getenv("QV_PLATFORM_ROOT"));
  if (!options) return fail(1, options.error() + "\n" + qvprint::usage());
  if (options->help) {
    std::cout << qvprint::usage();
    return 0;
  }
  // The whole file is read first: a bad file prints nothing and leaves the output file alone.
  auto doc = qvprint::read_page_file(options->input);
  if (!doc) return fail(1, doc.error());

  std::error_code ec;
  std::filesystem::create_directories(options->root, ec);
  setenv("QV_PLATFORM_ROOT", std::filesystem::absolute(options->root).c_str(), 1);
  qv::platform::reset();

  auto ready = qvprint::ensure_printer(options.value());
  if (!ready) return fail(2, ready.error());
  // The driver's own DEVMODE and the papers its model prints on: a setting or paper the model refuses is a
  // bad command line, and nothing prints.
  auto devmode = qvprint::build_driver_devmode(options.value());
  if (!devmode) return fail(1, devmode.error());
  auto papers = qvprint::check_papers(options.value(), doc.value(), devmode.value());
  if (!papers) return fail(1, papers.error());
  auto printed = qvprint::print_document(options.value(), doc.value(), devmode.value());
  if (!printed) return fail(2, printed.error());
  return 0;
}
