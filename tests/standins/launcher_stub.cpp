// A stand-in for the installed launcher: a program with a file version note
// (cmake/file_version.cmake) that, when started, adds a line to the file
// VAKRO_STUB_RECORD names, so a test sees that it ran.
#include <cstdlib>
#include <fstream>

int main() {
  if (const char* record = std::getenv("VAKRO_STUB_RECORD"))
    std::ofstream(record, std::ios::app) << "started\n";
  return 0;
}
