#include <cstdio>
#include <string_view>
#include <vector>

#include "shell/launcher.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return static_cast<int>(vakro::shell::run_launcher(args, stdout, vakro::shell::machine_launcher_parts()));
}
