// vakro_test_child: a small program that tests start as a child process.
// Started as a stand-in (in a stand-in Windows folder), it takes its
// arguments from the raw command line the process layer hands it.
//   args FILE ...        writes the arguments after FILE to it, each ended by a NUL
//   env NAME FILE        writes the variable's value to FILE, or "<unset>"
//   exit CODE            ends with the 32-bit CODE (a stand-in reports it whole)
//   fds FILE [MS]        writes the numbers of its open descriptors to FILE, then sleeps
//   sleep MS             sleeps
//   pid-sleep FILE MS    writes its process id to FILE, then sleeps
//   out BYTES CODE       writes BYTES bytes to standard output, exits with CODE
//   err TEXT CODE        writes "out" to standard output and TEXT to standard error
//   lock FILE            exits 0 when it can lock FILE at once, 3 when it is held
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/standin_process.h"
#include "platform/windows_command_line.h"

namespace {

void sleep_ms(const char* text) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(text)));
}

int run(const std::vector<std::string>& arguments) {
  const int argc = static_cast<int>(arguments.size());
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  if (argc < 2) return 64;
  const std::string_view what = argv[1];
  const auto environment = vakro::platform::process_environment();
  if (what == "args" && argc >= 3) {
    std::ofstream out(argv[2], std::ios::binary);
    for (int index = 3; index < argc; ++index) out << argv[index] << '\0';
    return 0;
  }
  if (what == "env" && argc == 4) {
    std::ofstream(argv[3]) << environment(argv[2]).value_or("<unset>");
    return 0;
  }
  if (what == "exit" && argc == 3) {
    vakro::platform::standin_exit(static_cast<std::uint32_t>(std::stoul(argv[2])), environment);
  }
  if (what == "fds" && (argc == 3 || argc == 4)) {
    // The listing's own descriptor is left out.
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd";
    std::string listed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (std::filesystem::read_symlink(entry.path(), error) == own) continue;
      listed += entry.path().filename().string() + "\n";
    }
    std::ofstream(argv[2]) << listed;
    if (argc == 4) sleep_ms(argv[3]);
    return 0;
  }
  if (what == "sleep" && argc == 3) {
    sleep_ms(argv[2]);
    return 0;
  }
  if (what == "pid-sleep" && argc == 4) {
    std::ofstream(argv[2]) << ::getpid() << "\n";
    sleep_ms(argv[3]);
    return 0;
  }
  if (what == "out" && argc == 4) {
    const std::string block(64 * 1024, 'x');
    for (long left = std::atol(argv[2]); left > 0; left -= static_cast<long>(block.size())) {
      const auto size = static_cast<std::size_t>(std::min<long>(left, static_cast<long>(block.size())));
      if (std::fwrite(block.data(), 1, size, stdout) != size) return 70;
    }
    std::fflush(stdout);
    return std::atoi(argv[3]);
  }
  if (what == "err" && argc == 4) {
    std::fputs("out", stdout);
    std::fputs(argv[2], stderr);
    return std::atoi(argv[3]);
  }
  if (what == "lock" && argc == 3) {
    const int fd = ::open(argv[2], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 70;
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 3;
  }
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  const auto environment = vakro::platform::process_environment();
  if (environment(vakro::platform::kCommandLineVariable)) {
    const int code = run(vakro::platform::split_windows_command_line(
        vakro::platform::standin_command_line(argc, argv, environment)));
    vakro::platform::standin_exit(static_cast<std::uint32_t>(code), environment);
  }
  return run(std::vector<std::string>(argv, argv + argc));
}
