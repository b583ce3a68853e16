#pragma once
// The machine's resources: installed memory, processor counts and the local
// storage volumes with their free space. Read afresh on every call; safe to
// call from any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vakro::platform {

struct Volume {
  std::filesystem::path mount_path;
  std::uint64_t free_bytes = 0;  // all free bytes, also those reserved for the administrator
  bool operator==(const Volume&) const = default;
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // Total physical memory; 0 when it cannot be read.
  [[nodiscard]] virtual std::uint64_t total_memory_bytes() const = 0;
  // Processor cores, each counted once however many threads it runs; 0 when
  // the topology cannot be read.
  [[nodiscard]] virtual std::size_t physical_core_count() const = 0;
  // Online logical processors; 0 when they cannot be read.
  [[nodiscard]] virtual std::size_t logical_processor_count() const = 0;
  // Fixed and removable storage volumes, one entry per mount path, in mount
  // order. Network, optical, memory-backed and pseudo file systems are not
  // storage volumes and are left out, as is a volume whose free space
  // cannot be read.
  [[nodiscard]] virtual std::vector<Volume> volumes() const = 0;
};

// Linux: /proc/meminfo, the processor topology in sysfs, the mount table
// and statvfs.
class LinuxSystemInfo final : public SystemInfo {
 public:
  // `root` stands for "/" when /proc and /sys are read, so tests can lay out
  // trees of their own; mount paths are measured where they are.
  explicit LinuxSystemInfo(std::filesystem::path root = "/");

  [[nodiscard]] std::uint64_t total_memory_bytes() const override;
  [[nodiscard]] std::size_t physical_core_count() const override;
  [[nodiscard]] std::size_t logical_processor_count() const override;
  [[nodiscard]] std::vector<Volume> volumes() const override;

 private:
  std::filesystem::path root_;
};

}  // namespace vakro::platform
