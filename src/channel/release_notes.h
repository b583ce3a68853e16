#pragma once
// Release notes of an update check: the English and Arabic notes of every
// build offered to this machine are fetched once per build and process and
// stored as one compact {"ar":…,"en":…} document per build, with fixed
// texts standing in for a language that could not be had. Runs on the
// update-check thread after the check has finished; fetches on at most six
// workers.
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "channel/channel_state.h"
#include "net/http_agents.h"

namespace vakro::channel {

inline constexpr std::uint64_t kMaxReleaseNotesBytes = 65'536;

// The text stored for a language whose notes were not loaded.
[[nodiscard]] std::string_view release_notes_fallback(std::string_view language);

// Compact, members in byte order of their codes ("ar" before "en").
[[nodiscard]] std::string notes_document(const std::map<std::string, std::string>& texts);

// The product ids, in request order, of the builds whose documents were
// stored; fails only when a worker stopped by a fault or could not be
// started, and then nothing is stored.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> load_release_notes(
    const net::HttpAgents& agents, ChannelState& state);

}  // namespace vakro::channel
