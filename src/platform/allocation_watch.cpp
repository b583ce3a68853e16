/*
 * Defines the C allocation functions over glibc's own, passes requests on and raises one
 * process-wide flag when memory is refused. allocation_failed() reads that flag, which is not
 * cleared again, so a single failure marks the rest of the run.
 */
#include "platform/allocation_watch.h"

#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

// glibc's own allocator under its internal names: these entry points only
// note a failure and hand on.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<bool> failed{false};

void* noted(void* pointer) {
  if (pointer == nullptr) failed.store(true, std::memory_order_relaxed);
  return pointer;
}

bool valid_alignment(std::size_t alignment) {
  // A power of two shares no bit with the number below it: 32 & 31 is 0, while 24 & 23 leaves 16.
  return alignment != 0 && (alignment & (alignment - 1)) == 0;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
  return noted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  return noted(__libc_calloc(count, size));
}

void* realloc(void* pointer, std::size_t size) noexcept {
  void* moved = __libc_realloc(pointer, size);
  // Shrinking to nothing frees, and gives none back.
  return size == 0 ? moved : noted(moved);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return noted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  // A bad alignment is the caller's mistake and no lack of memory, so the flag stays as it is.
  if (!valid_alignment(alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  return noted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  // With 8-byte pointers an alignment of 4 is refused although it is a power of two. Errors come
  // back as the result, and *out is left untouched.
  if (!valid_alignment(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  void* pointer = noted(__libc_memalign(alignment, size));
  if (pointer == nullptr) return ENOMEM;
  *out = pointer;
  return 0;
}

void* valloc(std::size_t size) noexcept {
  return noted(__libc_memalign(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), size));
}

}  // extern "C"

namespace vakro::platform {

bool allocation_failed() {
  return failed.load(std::memory_order_relaxed);
}

}  // namespace vakro::platform
