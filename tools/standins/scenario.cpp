/*
 * Turns the text of a scenario file into rules and picks those that apply to a caller's situation.
 * load_scenario finds the file through the environment and hands its text to parse_scenario, which
 * checks it line by line and gives up at the first bad one. A caller then passes the rules to
 * rules_for with its subject and the facts that hold. Nothing is kept between calls; the output
 * and release paths are worked out afresh from the same variable.
 */
#include "scenario.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "platform/bounded_read.h"

namespace vakro::standins {
namespace {

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> found;
  std::string word;
  for (const char c : text) {
    // A carriage return separates words too, so a file with Windows line ends parses like one
    // without.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) found.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) found.push_back(std::move(word));
  return found;
}

// The whole word must be a decimal integer that fits 64 bits: "250" gives 250, while "250ms", "+5"
// and an overflowing value give none.
std::optional<std::int64_t> number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<ScenarioRule> parse_rule(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::vector<std::string> head = words(line.substr(0, colon));
  std::vector<std::string> tail = words(line.substr(colon + 1));
  if (head.empty() || tail.empty()) return std::nullopt;
  ScenarioRule rule{.subject = head.front(), .conditions = {head.begin() + 1, head.end()}};
  std::string action;
  for (const std::string& word : tail) {
    // A number counts only after an action word and only once. "not started 5" gives the action
    // "not started" with 5; in "delay 5 6" the second number reaches the branch below and rejects
    // the rule.
    if (const auto value = number(word); value && !action.empty() && !rule.number) {
      rule.number = value;
    } else {
      if (rule.number) return std::nullopt;  // nothing follows the number
      action += action.empty() ? word : " " + word;
    }
  }
  rule.action = action;
  static const std::vector<std::pair<std::string_view, bool>> msiexec{
      {"busy", false},   {"cancel", false}, {"failure", false}, {"refused", false},
      {"reboot", false}, {"delay", true},   {"exit", true}};
  static const std::vector<std::pair<std::string_view, bool>> approval{
      {"decline", false}, {"not started", true}, {"delay", true}, {"hold", false}, {"owner window", false}};
  static const std::vector<std::pair<std::string_view, bool>> wait{{"wait", true}};
  if (rule.subject != "msiexec" && rule.subject != "approval" && rule.subject != "helper" &&
      rule.subject != "explorer")
    return std::nullopt;
  // helper and explorer share the last table, so the subject check above has to come first: an
  // unknown subject would otherwise be read as one of them.
  const auto& known = rule.subject == "msiexec" ? msiexec : rule.subject == "approval" ? approval : wait;
  const auto found =
      std::ranges::find(known, std::string_view(rule.action), &std::pair<std::string_view, bool>::first);
  // The number must be there exactly when the action takes one, so "delay" alone and "busy 5" are
  // both refused.
  if (found == known.end() || found->second != rule.number.has_value()) return std::nullopt;
  return rule;
}

}  // namespace

std::expected<std::vector<ScenarioRule>, std::string> parse_scenario(std::string_view text) {
  std::vector<ScenarioRule> rules;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line may lack a newline; the rest then becomes empty and the loop ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::vector<std::string> parts = words(line);
    if (parts.empty() || parts.front().starts_with('#')) continue;
    auto rule = parse_rule(line);
    if (!rule) return std::unexpected(fmt::format("not a scenario rule: {}", line));
    rules.push_back(std::move(*rule));
  }
  return rules;
}

std::expected<std::vector<ScenarioRule>, std::string> load_scenario(
    const platform::EnvironmentLookup& environment) {
  const std::optional<std::string> path = environment(kScenarioVariable);
  if (!path || path->empty()) return std::vector<ScenarioRule>{};
  const auto text = platform::read_bounded(*path, {.max_bytes = 64 * 1024});
  if (!text) return std::unexpected(fmt::format("scenario {}: {}", *path, text.error().message()));
  return parse_scenario(*text);
}

std::optional<std::filesystem::path> scenario_output(const platform::EnvironmentLookup& environment) {
  const std::optional<std::string> path = environment(kScenarioVariable);
  if (!path || path->empty()) return std::nullopt;
  return std::filesystem::path(*path + ".out");
}

std::optional<std::filesystem::path> scenario_release(const platform::EnvironmentLookup& environment) {
  const std::optional<std::string> path = environment(kScenarioVariable);
  if (!path || path->empty()) return std::nullopt;
  return std::filesystem::path(*path + ".release");
}

std::vector<ScenarioRule> rules_for(const std::vector<ScenarioRule>& rules, std::string_view subject,
                                    const std::vector<std::string>& facts) {
  std::vector<ScenarioRule> found;
  for (const ScenarioRule& rule : rules) {
    if (rule.subject != subject) continue;
    // A rule without conditions passes whatever the facts are, and matches keep the file's order.
    // With the facts install and elevated, "msiexec install: busy" is returned and "msiexec
    // uninstall: busy" is not.
    if (std::ranges::all_of(rule.conditions, [&](const std::string& c) {
          return std::ranges::find(facts, c) != facts.end();
        })) {
      found.push_back(rule);
    }
  }
  return found;
}

}  // namespace vakro::standins
