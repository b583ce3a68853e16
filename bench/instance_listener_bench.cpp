// The single-instance listener under load: 1,000 connections that connect
// and say nothing are held open, then starting launchers say hello. Each
// round times the first hello, queued right behind the 1,000, and the median
// of ten more while they are still held; the figures are the medians of five
// rounds. Goal: the median answer under 50 ms (a starting launcher gives up
// after 2 s). The listener runs with its defaults, the peer's user looked up
// in the kernel's socket tables. A timed tool rather than a Google
// Benchmark: each figure is one wait for one answer. Arguments of the
// benchmark runner are ignored.
#include <sys/resource.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instance/single_instance.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kRounds = 5;
constexpr int kSilent = 1000;
constexpr int kHellosPerRound = 10;
constexpr std::string_view kHello = "brusvorn-launcher:hello 0.4.110";

double median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Milliseconds from connecting to the whole answer; none without an answer
// within 2 s, the wait of a starting launcher.
std::optional<double> time_hello(std::uint16_t port) {
  const SteadyClock::time_point start = SteadyClock::now();
  auto caller = vakro::platform::LoopbackConnection::connect_to(port);
  if (!caller || caller->send_all(kHello)) return std::nullopt;
  caller->set_receive_timeout(2s);
  std::string answer;
  std::array<char, 64> buffer{};
  while (true) {
    const auto got = caller->receive_some(buffer);
    if (!got || *got == 0) break;
    answer.append(buffer.data(), *got);
  }
  if (!answer.starts_with("brusvorn-launcher:running ")) return std::nullopt;
  return Milliseconds(SteadyClock::now() - start).count();
}

// Room for the silent connections, the listener's own and the callers.
bool raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  const rlim_t wanted = 4 * kSilent;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace

int main() {
  if (!raise_descriptor_limit()) {
    std::fprintf(stderr, "instance_listener_bench: needs %d open files (ulimit -n)\n", 4 * kSilent);
    return 1;
  }
  std::vector<double> firsts;
  std::vector<double> held;
  for (int round = 0; round < kRounds; ++round) {
    vakro::instance::InstanceEndpoint endpoint;
    endpoint.port = 0;  // one the system picks
    vakro::instance::InstanceGuard owner = vakro::instance::acquire_single_instance(
        std::make_shared<vakro::instance::InstanceShared>(), endpoint);
    if (owner.kind() != vakro::instance::InstanceGuard::Kind::Owner) {
      std::fprintf(stderr, "instance_listener_bench: cannot listen on loopback\n");
      return 1;
    }
    std::vector<vakro::platform::LoopbackConnection> silent;
    silent.reserve(kSilent);
    for (int i = 0; i < kSilent; ++i) {
      auto connection = vakro::platform::LoopbackConnection::connect_to(owner.port());
      if (!connection) {
        std::fprintf(stderr, "instance_listener_bench: connection %d failed: %s\n", i,
                     connection.error().message().c_str());
        return 1;
      }
      silent.push_back(std::move(*connection));
    }
    const std::optional<double> first = time_hello(owner.port());
    std::vector<double> more;
    for (int i = 0; i < kHellosPerRound; ++i) {
      if (const auto took = time_hello(owner.port())) more.push_back(*took);
    }
    if (!first || more.size() != kHellosPerRound) {
      std::printf("round %d: a hello got no answer within 2 s\n", round + 1);
      return 1;
    }
    firsts.push_back(*first);
    held.push_back(median(more));
    std::printf("round %d: first hello behind %d silent connections %.2f ms, median of %d more %.2f ms\n",
                round + 1, kSilent, firsts.back(), kHellosPerRound, held.back());
  }
  const double first_median = median(firsts);
  const double held_median = median(held);
  std::printf("median of %d rounds: first hello %.2f ms, later hellos %.2f ms (goal: under 50 ms)\n", kRounds,
              first_median, held_median);
  return std::max(first_median, held_median) < 50.0 ? 0 : 1;
}
