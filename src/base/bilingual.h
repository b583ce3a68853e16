#pragma once
// The native subsystems' user-facing texts carry both languages: the English
// text, " / ", and the Arabic text.
#include <string>
#include <string_view>

namespace vakro {

std::string bilingual(std::string_view english, std::string_view arabic);

}  // namespace vakro
