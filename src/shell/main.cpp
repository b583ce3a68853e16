/*
 * Runs the launcher with the machine's parts and the arguments after the program name; argc 0
 * gives none. Its result becomes the exit code.
 */
#include <cstdio>
#include <string_view>
#include <vector>

#include "shell/launcher.h"
#ifdef VAKRO_DEMO
#include "shell/demo_record.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  vakro::shell::LauncherParts parts = vakro::shell::machine_launcher_parts();
#ifdef VAKRO_DEMO
  parts.after_pass = vakro::shell::demo_record_writer();
#endif
  return static_cast<int>(vakro::shell::run_launcher(args, stdout, parts));
}
