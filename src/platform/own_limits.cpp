/*
 * Applies the limits in turn and stops at the first that fails, leaving those already set in
 * force.
 */
#include "platform/own_limits.h"

#include <malloc.h>
#include <sys/resource.h>

#include <cerrno>

namespace vakro::platform {
namespace {

std::error_code set_limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{.rlim_cur = soft, .rlim_max = hard};
  if (::setrlimit(resource, &limit) != 0) return {errno, std::generic_category()};
  return {};
}

}  // namespace

std::error_code limit_own_resources(const OwnLimits& limits) {
  ::mallopt(M_ARENA_MAX, 1);
  if (auto error = set_limit(RLIMIT_CORE, 0, 0)) return error;
  const auto seconds = static_cast<rlim_t>(limits.processor_seconds);
  // Soft and hard differ so that the signals come apart: 10 seconds gives limits of 10 and 11.
  if (auto error = set_limit(RLIMIT_CPU, seconds, seconds + 1)) return error;
  return set_limit(RLIMIT_AS, limits.address_space, limits.address_space);
}

}  // namespace vakro::platform
