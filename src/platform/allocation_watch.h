#pragma once
// Whether an allocation has failed in this process. Under a memory limit
// (platform/own_limits.h) the libraries a program calls may take a failed
// allocation quietly, drawing a picture without the part that did not fit;
// the program asks this to call such a result a failure. The file that
// answers it stands in for the allocator's entry points, so it is built
// into that one program only, never into a library.
namespace vakro::platform {

[[nodiscard]] bool allocation_failed();

}  // namespace vakro::platform
