// The media's driver folder C:\media\VS64: the demo driver's INF, its files from the build and a small ICC
// colour profile.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include "qv/paths.h"
#include "qvtest.h"

inline std::filesystem::path LayDemoMedia() {
  namespace fs = std::filesystem;
  fs::path media = *qv::host_path(u"C:\\media\\VS64");
  fs::create_directories(media);
  fs::copy_file(qvtest::source_dir() / "tests/setup/media/Driver/Drivers/VS64/QVPCLXL.inf", media / "QVPCLXL.inf",
                fs::copy_options::overwrite_existing);
  std::ifstream inf(media / "QVPCLXL.inf");
  for (std::string line; std::getline(inf, line);)
    if (line.rfind("QVPDRJ1", 0) == 0)
      fs::copy_file(qvtest::driver_dir() / line, media / line, fs::copy_options::overwrite_existing);
  std::string icc(132, '\0');
  icc[3] = static_cast<char>(132);
  icc.replace(36, 4, "acsp");
  std::ofstream(media / "QVRXT410.ICM", std::ios::binary) << icc;
  return media;
}
