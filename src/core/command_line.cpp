#include "command_line.hpp"

namespace zolva {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one word starting at `pos` (which is not blank) and leaves `pos` after
// the blank that ended it, or at the end.
std::string readWord(std::string_view s, size_t& pos) {
  std::string word;
  bool quoted = false;
  size_t slashes = 0;
  for (; pos < s.size(); ++pos) {
    const char c = s[pos];
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      word.append(slashes / 2, '\\');
      if (slashes % 2 == 0) {
        // Inside quotes, "" is one literal quote and ends the quoted run.
        if (quoted && pos + 1 < s.size() && s[pos + 1] == '"') {
          word += '"';
          ++pos;
        }
        quoted = !quoted;
      } else {
        word += '"';
      }
      slashes = 0;
      continue;
    }
    word.append(slashes, '\\');
    slashes = 0;
    if (isBlank(c) && !quoted) {
      ++pos;
      return word;
    }
    word += c;
  }
  word.append(slashes, '\\');
  return word;
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view s) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < s.size()) {
    if (isBlank(s[pos])) {
      ++pos;
      continue;
    }
    words.push_back(readWord(s, pos));
  }
  return words;
}

std::string encodeArgument(std::string_view item) {
  if (item.empty()) return "\"\"";
  bool needsBackslash = false;
  bool hasSpace = false;
  for (const char c : item) {
    if (c == '"' || c == '\\') needsBackslash = true;
    if (isBlank(c)) hasSpace = true;
  }
  if (!needsBackslash && !hasSpace) return std::string(item);
  std::string out;
  out.reserve(item.size() + 8);
  if (hasSpace) out += '"';
  if (!needsBackslash) {
    out += item;
    out += '"';
    return out;
  }
  size_t slashes = 0;
  for (const char c : item) {
    if (c == '\\') {
      ++slashes;
    } else if (c == '"') {
      // n backslashes before a quote: 2n+1 of them, then the quote.
      out.append(slashes + 1, '\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    out += c;
  }
  if (hasSpace) {
    // A trailing run is doubled so the closing quote stays a quote.
    out.append(slashes, '\\');
    out += '"';
  }
  return out;
}

std::string encodeCommandLine(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    out += encodeArgument(items[i]);
  }
  return out;
}

}  // namespace zolva
