/*
 * Runs LinuxSystemInfo against a made-up /proc and /sys tree, so that memory size, processor
 * counts and mounted volumes can be compared with fixed numbers. Each fixture test writes the few
 * kernel files it needs below a temporary root, and the reader, built over that same root, is then
 * asked for its figures. A missing or malformed file is expected to give zero. The last test
 * builds the reader without a root and measures the machine it runs on.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <fmt/std.h>
#include <gtest/gtest.h>

#include "platform/system_fakes.h"
#include "platform/system_info.h"

namespace vakro::platform {
namespace {

using testing::TemporaryFolder;

// A /proc and /sys of our own under a temporary root.
class SystemInfoTest : public ::testing::Test {
 protected:
  // `relative` must not start with a slash, since joining an absolute path would drop the root.
  // The stream is a temporary, so the file is closed, and its text written out, before the method
  // returns; a second write replaces the first.
  void write(const std::filesystem::path& relative, std::string_view text) {
    const std::filesystem::path path = root_.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Processor `id` on a core whose threads are `siblings`.
  void add_processor(int id, std::string_view siblings) {
    write(fmt::format("sys/devices/system/cpu/cpu{}/topology/core_cpus_list", id),
          fmt::format("{}\n", siblings));
  }

  // Declared before info_, which is initialised from its path.
  TemporaryFolder root_;
  LinuxSystemInfo info_{root_.path()};
};

TEST_F(SystemInfoTest, ReadsTotalMemory) {
  // 16777216 kB x 1024 = 17179869184 bytes; MemTotal stands second, so the line is found by its
  // label.
  write("proc/meminfo", "MemFree:         1024 kB\nMemTotal:       16777216 kB\n");
  EXPECT_EQ(info_.total_memory_bytes(), 17179869184u);
}

TEST_F(SystemInfoTest, UnreadableMemoryIsZero) {
  EXPECT_EQ(info_.total_memory_bytes(), 0u);
  // In turn: a unit other than kB, no number, no MemTotal line, and a number beyond 64 bits.
  for (const std::string_view text : {"MemTotal: 16 MB\n", "MemTotal: lots kB\n", "MemFree: 5 kB\n",
                                      "MemTotal: 99999999999999999999 kB\n"}) {
    write("proc/meminfo", text);
    EXPECT_EQ(info_.total_memory_bytes(), 0u) << text;
  }
}

TEST_F(SystemInfoTest, CountsThreadsAndCoresFromTheTopology) {
  // 0-3,6 names five processors; their sibling lists 0,2 and 1,3 and 6 make three distinct cores.
  write("sys/devices/system/cpu/online", "0-3,6\n");
  add_processor(0, "0,2");
  add_processor(2, "0,2");
  add_processor(1, "1,3");
  add_processor(3, "1,3");
  add_processor(6, "6");
  EXPECT_EQ(info_.logical_processor_count(), 5u);
  EXPECT_EQ(info_.physical_core_count(), 3u);
}

TEST_F(SystemInfoTest, OlderKernelsNameTheSiblingsOfAThread) {
  write("sys/devices/system/cpu/online", "0-1\n");
  write("sys/devices/system/cpu/cpu0/topology/thread_siblings_list", "0-1\n");
  write("sys/devices/system/cpu/cpu1/topology/thread_siblings_list", "0-1\n");
  EXPECT_EQ(info_.physical_core_count(), 1u);
}

TEST_F(SystemInfoTest, AnIncompleteTopologyCountsNoCores) {
  write("sys/devices/system/cpu/online", "0-1\n");
  // Processor 1 is online but has no topology, so the core count is 0 and not a partial 1.
  add_processor(0, "0");
  EXPECT_EQ(info_.logical_processor_count(), 2u);
  EXPECT_EQ(info_.physical_core_count(), 0u);
}

TEST_F(SystemInfoTest, AMalformedProcessorListCountsNothing) {
  for (const std::string_view text : {"3-1\n", "0-\n", "a\n", "0,,1\n", "0-4294967295\n"}) {
    write("sys/devices/system/cpu/online", text);
    EXPECT_EQ(info_.logical_processor_count(), 0u) << text;
    EXPECT_EQ(info_.physical_core_count(), 0u) << text;
  }
}

TEST_F(SystemInfoTest, ListsStorageVolumesInMountOrder) {
  TemporaryFolder volume;
  const std::filesystem::path spaced = volume.path() / "with space";
  std::filesystem::create_directories(spaced);
  // {0} is a real folder and {1} its subfolder, with the space in the octal form that mounts uses.
  // Only vda1, sdb1, overlay and zfs are kept, and the last two share a mount path without being
  // merged.
  const std::string mounts = fmt::format(
      "proc /proc proc rw 0 0\n"
      "/dev/vda1 / ext4 rw 0 0\n"
      "tmpfs {0} tmpfs rw 0 0\n"
      "server:/export {0} nfs4 rw 0 0\n"
      "/dev/sr0 {0} iso9660 ro 0 0\n"
      "/dev/loop3 {0} squashfs ro 0 0\n"
      "/dev/sdb1 {1} vfat rw 0 0\n"
      "/dev/sdc1 {0}/missing ext4 rw 0 0\n"
      "overlay {0} overlay rw 0 0\n"
      "tank/home {0} zfs rw 0 0\n",
      volume.path().string(), fmt::format("{}/with\\040space", volume.path().string()));
  write("proc/self/mounts", mounts);

  const std::vector<Volume> volumes = info_.volumes();
  ASSERT_EQ(volumes.size(), 4u);
  EXPECT_EQ(volumes[0].mount_path, "/");
  EXPECT_EQ(volumes[1].mount_path, spaced);
  EXPECT_EQ(volumes[2].mount_path, volume.path());
  EXPECT_EQ(volumes[3].mount_path, volume.path());
  EXPECT_GT(volumes[1].free_bytes, 0u);
}

TEST(LinuxSystemInfoTest, MeasuresThisMachine) {
  const LinuxSystemInfo info;
  EXPECT_GT(info.total_memory_bytes(), 0u);
  EXPECT_GT(info.logical_processor_count(), 0u);
  EXPECT_GT(info.physical_core_count(), 0u);
  EXPECT_LE(info.physical_core_count(), info.logical_processor_count());
  EXPECT_FALSE(info.volumes().empty());
}

}  // namespace
}  // namespace vakro::platform
