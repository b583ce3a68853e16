/*
 * Writes and reads Windows command lines as inverse operations: what quote_windows_argument
 * escapes, split_windows_command_line restores. Both count a run of backslashes and decide its
 * meaning only at the next character, since backslashes are special only before a double quote.
 */
#include "platform/windows_command_line.h"

namespace vakro::platform {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string quote_windows_argument(std::string_view argument) {
  const bool quoted = argument.empty() || argument.find_first_of(" \t") != std::string_view::npos;
  std::string out;
  out.reserve(argument.size() + 2);
  if (quoted) out += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // One backslash before a quote gives 2 * 1 + 1 = 3; the splitter halves these to one
      // backslash and takes the odd one as escaping the quote.
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // The closing quote follows these, so they are doubled: "my dir\" ends in two backslashes.
  // Without quotes they stay as they are.
  out.append(quoted ? 2 * backslashes : backslashes, '\\');
  if (quoted) out += '"';
  return out;
}

std::string compose_windows_command_line(std::string_view program, std::span<const std::string> arguments,
                                         std::string_view raw) {
  std::string line = "\"";
  line += program;
  line += '"';
  for (const std::string& argument : arguments) {
    line += ' ';
    line += quote_windows_argument(argument);
  }
  if (!raw.empty()) {
    line += ' ';
    line += raw;
  }
  return line;
}

std::vector<std::string> split_windows_command_line(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t at = 0;
  std::string program;
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    // For "a b" c the closing quote is at 4, so 3 characters are taken and the scan goes on at 5.
    // Without a closing quote the rest of the line is the program.
    program = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    at = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (at < line.size() && !is_blank(line[at])) program += line[at++];
  }
  arguments.push_back(std::move(program));

  std::string current;
  // Set by quotes and backslashes too, so that "" yields an empty argument while a run of blanks
  // yields none.
  bool started = false;
  bool in_quotes = false;
  std::size_t backslashes = 0;
  const auto finish = [&] {
    current.append(backslashes, '\\');
    backslashes = 0;
    if (started) arguments.push_back(std::move(current));
    current.clear();
    started = false;
  };
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '\\') {
      ++backslashes;
      started = true;
      continue;
    }
    if (c == '"') {
      current.append(backslashes / 2, '\\');
      const bool escaped = backslashes % 2 == 1;
      backslashes = 0;
      started = true;
      if (escaped) {
        current += '"';
      } else if (in_quotes && at + 1 < line.size() && line[at + 1] == '"') {
        current += '"';
        ++at;
        // The pair also ends the quoted part: "a""b c gives a"b and then c.
        in_quotes = false;
      } else {
        in_quotes = !in_quotes;
      }
      continue;
    }
    current.append(backslashes, '\\');
    backslashes = 0;
    if (is_blank(c) && !in_quotes) {
      finish();
      continue;
    }
    current += c;
    started = true;
  }
  // Ends the last argument, adding its trailing backslashes, even when a quote is still open.
  finish();
  return arguments;
}

}  // namespace vakro::platform
