/*
 * Asks the processor what it supports and the operating system which registers it saves, and
 * reports a wide vector feature only when both agree.
 */
#include "platform/cpu_features.h"

#include <cstdint>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vakro::platform {
namespace {

#if defined(__x86_64__)

// The register state the operating system saves on a switch (XCR0).
std::uint64_t saved_register_state() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

CpuFeatures detect() {
  CpuFeatures found;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return found;
  found.sse42 = (ecx & bit_SSE4_2) != 0;
  // Without this bit xgetbv is an illegal instruction, so only the SSE4.2 answer is given.
  if ((ecx & bit_OSXSAVE) == 0) return found;
  const std::uint64_t state = saved_register_state();
  constexpr std::uint64_t kSseAndAvxState = 0x6;  // XMM and YMM registers
  constexpr std::uint64_t kAvx512State = 0xE6;    // and the opmask and ZMM registers
  // All bits of the mask must be set: a state of 0x7 passes here but fails the AVX-512 mask.
  const bool ymm = (state & kSseAndAvxState) == kSseAndAvxState;
  const bool zmm = (state & kAvx512State) == kAvx512State;
  found.avx = ymm && (ecx & bit_AVX) != 0;
  found.fma = ymm && (ecx & bit_FMA) != 0;
  // This call overwrites ecx, so AVX and FMA have to be read before it.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
    found.avx2 = ymm && (ebx & bit_AVX2) != 0;
    found.avx512f = zmm && (ebx & bit_AVX512F) != 0;
  }
  return found;
}

#else

CpuFeatures detect() {
  return {};
}

#endif

}  // namespace

CpuFeatures CpuidFeatureSource::features() const {
  static const CpuFeatures features = detect();
  return features;
}

}  // namespace vakro::platform
