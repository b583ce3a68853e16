// vakro_picture_seeds OUT_DIR: writes the picture decoder's fuzz seeds
// that are not plain text (tools/pictures/sample_pictures.h) into OUT_DIR.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "pictures/sample_pictures.h"

// Writes each sample that picture_seeds() returns to a file of the sample's name in the folder
// given as the one argument, replacing a file already there. A wrong argument count exits with 2,
// and the first sample whose stream has failed ends the run with 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vakro_picture_seeds OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (const vakro::pictures::Sample& sample : vakro::pictures::picture_seeds()) {
    std::ofstream out(folder / sample.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(sample.bytes.data()),
              static_cast<std::streamsize>(sample.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "vakro_picture_seeds: could not write %s\n", (folder / sample.name).c_str());
      return 1;
    }
  }
  return 0;
}
