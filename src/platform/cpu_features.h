#pragma once
// The processor features that builds may require, as this process can use
// them: a feature of the wider vector registers counts only when the
// operating system also saves those registers.
namespace vakro::platform {

struct CpuFeatures {
  bool sse42 = false;
  bool avx = false;
  bool avx2 = false;
  bool fma = false;  // FMA3
  bool avx512f = false;
  bool operator==(const CpuFeatures&) const = default;
};

class CpuFeatureSource {
 public:
  virtual ~CpuFeatureSource() = default;
  [[nodiscard]] virtual CpuFeatures features() const = 0;
};

// cpuid and xgetbv on x86-64, read once per process; elsewhere no feature
// is known.
class CpuidFeatureSource final : public CpuFeatureSource {
 public:
  [[nodiscard]] CpuFeatures features() const override;
};

}  // namespace vakro::platform
