#pragma once
// A program's four-part file version. Linux programs carry no version
// resource, so the build stamps an ELF note into ours (cmake/file_version.cmake):
// name "Vakro", type 1, the text "major.minor.build.private". Any thread.
#include <filesystem>
#include <string>

namespace vakro::platform {

// The note's text when the file is a 64-bit little-endian ELF file holding
// a well-formed one (four numbers of at most 65535); otherwise "0.0.0.0",
// as Windows reads a file without a version resource.
[[nodiscard]] std::string read_file_version(const std::filesystem::path& path);

}  // namespace vakro::platform
