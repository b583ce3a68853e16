#pragma once
// Gives the pages of freed memory back to the system. The allocator keeps
// what a burst of large temporary buffers left behind (a font atlas's
// build, a picture's decode), spread over the arenas of the threads that
// made them, and counts it in the process's resident memory until then.
// Any thread; it walks every arena, so call it after such a burst, not in
// a loop.
namespace vakro::platform {

void return_free_memory();

}  // namespace vakro::platform
