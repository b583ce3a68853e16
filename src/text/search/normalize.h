#pragma once
// Search text in one canonical form, and queries re-read as if typed on the
// other keyboard layout (US English and Arabic 101). Pure; any thread.
#include <string>
#include <string_view>

namespace vakro::text::search {

// Lower-case words of letters and digits joined by single spaces: Arabic
// marks, tatweel and invisible controls dropped, alef forms, teh marbuta and
// alef maksura folded, Arabic-Indic digits made ASCII.
[[nodiscard]] std::string normalize_search_text(std::string_view text);
// Each key's Arabic letter ("w,v" gives "صور"); other characters lower-cased.
[[nodiscard]] std::string latin_keys_to_arabic(std::string_view text);
// Each Arabic letter's key ("حاخفخ" gives "photo"); lam-alef is "b".
[[nodiscard]] std::string arabic_keys_to_latin(std::string_view text);

}  // namespace vakro::text::search
