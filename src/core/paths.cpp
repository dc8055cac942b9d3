/*
 * Works on Windows paths as plain text, accepting both slashes and writing backslashes when it
 * cleans. volumeNameLength splits off the drive or share, and the other functions treat only what
 * follows it as elements. joinPath and parentFolder put together or cut the text first and leave
 * ".", ".." and repeated separators to cleanPath.
 */
#include "paths.hpp"

namespace zolva {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string toBackslashes(std::string s) {
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

}  // namespace

size_t volumeNameLength(std::string_view path) {
  if (path.size() < 2) return 0;
  const char c = path[0];
  if (path[1] == ':' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 2;
  // \\host\share: two separators, a host, one separator, a share name.
  const size_t len = path.size();
  // The host has at least one character, so the search for its end starts at index 3. Stopping
  // before the last character leaves one to start the share name: in "\\a\b\c" the volume is
  // "\\a\b", length 5, while "\\a\" has none.
  if (len >= 5 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2]) && path[2] != '.') {
    for (size_t n = 3; n < len - 1; ++n) {
      if (!isSeparator(path[n])) continue;
      ++n;
      if (isSeparator(path[n]) || path[n] == '.') return 0;
      while (n < len && !isSeparator(path[n])) ++n;
      return n;
    }
  }
  return 0;
}

// A drive alone is not enough: "C:x" depends on that drive's current folder. "\x" has no volume
// and is not absolute either.
bool isAbsolutePath(std::string_view path) {
  const size_t vol = volumeNameLength(path);
  if (vol == 0) return false;
  if (vol > 2) return true;  // a network share
  return path.size() > 2 && isSeparator(path[2]);
}

std::string cleanPath(std::string_view original) {
  const size_t volLen = volumeNameLength(original);
  const std::string_view path = original.substr(volLen);
  // Nothing follows the volume. A share stands as it is, but a bare drive gets a "." to keep its
  // meaning of the current folder there: "C:" gives "C:.".
  if (path.empty()) {
    if (volLen > 1 && isSeparator(original[0]) && isSeparator(original[1])) {
      return toBackslashes(std::string(original));
    }
    return std::string(original) + ".";
  }
  const bool rooted = isSeparator(path[0]);
  std::string out;
  out.reserve(path.size());
  size_t dotdot = 0;     // where ".." can no longer back up
  bool guarded = false;  // a ".\" was put before a first element holding ':'
  size_t r = 0;
  if (rooted) {
    out += '\\';
    r = dotdot = 1;
  }
  const size_t n = path.size();
  while (r < n) {
    if (isSeparator(path[r])) {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || isSeparator(path[r + 1]))) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || isSeparator(path[r + 2]))) {
      r += 2;
      // Takes off the last element and the separator before it: "a\bc" becomes "a". In a rooted
      // path `dotdot` is 1, which keeps the root's own separator.
      if (out.size() > dotdot) {
        out.pop_back();
        while (out.size() > dotdot && out.back() != '\\') out.pop_back();
        if (out.size() > dotdot && out.back() == '\\') out.pop_back();
        // The ".\" guard goes with the element it protected.
        if (guarded && out == ".") {
          out.clear();
          guarded = false;
        }
      } else if (!rooted) {
        if (!out.empty()) out += '\\';
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '\\';
      // "a\..\c:x" must not turn into the drive-relative "c:x".
      if (out.empty() && volLen == 0 && r != 0) {
        for (size_t i = r; i < n && !isSeparator(path[i]); ++i) {
          if (path[i] == ':') {
            out += ".\\";
            guarded = true;
            break;
          }
        }
      }
      for (; r < n && !isSeparator(path[r]); ++r) out += path[r];
    }
  }
  if (out.empty()) out = ".";
  return toBackslashes(std::string(original.substr(0, volLen))) + out;
}

std::string joinPath(std::initializer_list<std::string_view> elements) {
  std::string joined;
  for (std::string_view e : elements) {
    if (!joined.empty()) {
      // Dropping the leading separators also keeps "\" joined with "\host\share" from turning into
      // a network path.
      const char last = joined.back();
      if (isSeparator(last)) {
        while (!e.empty() && isSeparator(e.front())) e.remove_prefix(1);
      } else if (last != ':' && !e.empty()) {
        joined += '\\';
      }
    }
    joined += e;
  }
  if (joined.empty()) return joined;
  return cleanPath(joined);
}

std::string parentFolder(std::string_view path) {
  const size_t vol = volumeNameLength(path);
  size_t i = path.size();
  while (i > vol && !isSeparator(path[i - 1])) --i;
  // Only the part after the volume is cleaned. For "C:x.exe" it is empty and becomes ".", which
  // gives "C:."; a share with nothing after it is returned without that ".".
  std::string dir = cleanPath(path.substr(vol, i - vol));
  if (dir == "." && vol > 2) return std::string(path.substr(0, vol));
  return toBackslashes(std::string(path.substr(0, vol))) + dir;
}

}  // namespace zolva
