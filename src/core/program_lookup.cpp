/*
 * Searches the current folder first, then the PATH entries in order, trying the PATHEXT endings in
 * each. The first match by a relative path is only held back while the search goes on. An absolute
 * match is returned if nothing is held back or if it is the same file; a different file, or none
 * at all, turns the held-back match into a refusal.
 */
#include "program_lookup.hpp"

#include <optional>
#include <vector>

#include "paths.hpp"

namespace zolva {

namespace {

std::vector<std::string> extensions(std::string_view pathext) {
  if (pathext.empty()) return {".com", ".exe", ".bat", ".cmd"};
  std::vector<std::string> out;
  size_t start = 0;
  // A trailing ';' leaves start equal to the size, which yields one empty, skipped piece; after
  // the last piece start is past the size and the loop ends.
  while (start <= pathext.size()) {
    size_t end = pathext.find(';', start);
    if (end == std::string_view::npos) end = pathext.size();
    std::string e(pathext.substr(start, end - start));
    start = end + 1;
    if (e.empty()) continue;
    for (char& c : e) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (e[0] != '.') e.insert(e.begin(), '.');
    out.push_back(std::move(e));
  }
  return out;
}

// PATH entries split at ';' outside double quotes, quotes removed.
std::vector<std::string> pathEntries(std::string_view path) {
  std::vector<std::string> out;
  if (path.empty()) return out;
  std::string entry;
  bool quoted = false;
  for (const char c : path) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      out.push_back(std::move(entry));
      entry.clear();
    } else {
      entry += c;
    }
  }
  out.push_back(std::move(entry));
  return out;
}

bool hasExtension(std::string_view file) {
  // Scans from the end and stops at a separator, so a dot in a folder name, as in "a.b\tool", does
  // not count.
  for (size_t i = file.size(); i-- > 0;) {
    if (file[i] == '.') return true;
    if (file[i] == '\\' || file[i] == '/' || file[i] == ':') return false;
  }
  return false;
}

std::optional<std::string> findExecutable(const std::string& candidate, const std::vector<std::string>& exts,
                                          FileProbe& probe) {
  if (hasExtension(candidate) && probe.isFile(candidate)) return candidate;
  // Endings are also tried after a name with a dot: "tool.v2" can match "tool.v2.exe".
  for (const std::string& e : exts) {
    std::string withExt = candidate + e;
    if (probe.isFile(withExt)) return withExt;
  }
  return std::nullopt;
}

}  // namespace

LookupResult findProgram(std::string_view file, const LookupEnvironment& env, FileProbe& probe) {
  const std::vector<std::string> exts = extensions(env.pathext);
  // A match found implicitly (current folder or relative entry) is held back:
  // it is never run itself, and a different file found later means refusal.
  std::optional<std::string> heldBack;
  if (!env.noCurrentFolderProbe) heldBack = findExecutable(joinPath({".", file}), exts, probe);

  for (const std::string& dir : pathEntries(env.path)) {
    if (dir.empty()) continue;
    const auto match = findExecutable(joinPath({dir, file}), exts, probe);
    if (!match) continue;
    // This must come before the absolute-path test, so that a second relative match naming a
    // different file is refused too.
    if (heldBack && !probe.sameFile(*heldBack, *match)) return {LookupOutcome::Refused, *heldBack};
    if (!isAbsolutePath(*match)) {
      if (!heldBack) heldBack = match;
      continue;
    }
    return {LookupOutcome::Found, *match};
  }
  if (heldBack) return {LookupOutcome::Refused, *heldBack};
  return {LookupOutcome::NotFound, {}};
}

}  // namespace zolva
