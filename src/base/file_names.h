#pragma once
// Names from documents and catalogues that become one component of a path,
// judged by what Windows holds as an ordinary file or folder. Each caller
// adds its own narrower rule (length, characters) on top. Pure, callable
// from any thread.
#include <string_view>

namespace vakro {

// Well-formed UTF-8, not empty, without control characters (C0, DEL, C1),
// any of <>:"/\|?*, or the bidirectional controls U+202A-U+202E and
// U+2066-U+2069 (they show a name in another order than it is read); not
// ending in "." or a space; and not a device name in any case, alone or
// before an extension: CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 (and COM
// and LPT with a superscript 1, 2 or 3, which Windows reads as digits).
[[nodiscard]] bool is_windows_safe_file_name(std::string_view name);

}  // namespace vakro
