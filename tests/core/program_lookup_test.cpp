/*
 * Runs findProgram against an in-memory set of files, so no real disk or PATH is involved. Each
 * scenario builds a FakeFiles from its map, passes it in with an environment, and compares the
 * outcome and path that come back. A last test reads the fake's record of probes instead, to fix
 * the order in which candidates are tried.
 */
#include "core/program_lookup.hpp"

#include <gtest/gtest.h>

#include <map>

namespace zolva {
namespace {

// Files by path; paths with the same identity number are one file (links).
class FakeFiles final : public FileProbe {
 public:
  FakeFiles(std::map<std::string, int> files) : files_(std::move(files)) {}
  bool isFile(const std::string& path) override {
    probed.push_back(path);
    // The count check comes first because operator[] would insert a missing path with identity 0.
    return files_.count(path) && files_[path] > 0;
  }
  bool sameFile(const std::string& a, const std::string& b) override {
    return files_.count(a) && files_.count(b) && files_[a] == files_[b];
  }
  // Holds each path asked about, misses included, in the order of the calls.
  std::vector<std::string> probed;

 private:
  std::map<std::string, int> files_;
};

struct Case {
  const char* name;
  std::map<std::string, int> files;  // identity <= 0: a folder
  // In order: the PATH list, the extension list, and a flag that is true when the current folder
  // is not to be probed.
  LookupEnvironment env;
  LookupOutcome outcome;
  // For Refused this is the relative candidate that caused the refusal, not the absolute match
  // found later.
  std::string path;
};

const char kSys[] = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0";
const std::string kPs = std::string(kSys) + "\\powershell.exe";

TEST(FindProgram, Scenarios) {
  // A match reached through the current folder or a relative entry is not accepted by itself; it
  // needs an absolute entry leading to the same file. With "tools" ahead of kSys, identities 1 and
  // 1 give Found with kPs, while 3 and 1 give Refused with the tools path.
  const Case cases[] = {
      {"found on PATH", {{kPs, 1}}, {std::string("C:\\x;") + kSys, "", false}, LookupOutcome::Found, kPs},
      {"nothing anywhere", {}, {kSys, "", false}, LookupOutcome::NotFound, ""},
      {"empty PATH", {{kPs, 1}}, {"", "", false}, LookupOutcome::NotFound, ""},
      {"current folder, different file on PATH",
       {{"powershell.exe", 2}, {kPs, 1}},
       {kSys, "", false},
       LookupOutcome::Refused,
       "powershell.exe"},
      {"current folder, same file on PATH",
       {{"powershell.exe", 1}, {kPs, 1}},
       {kSys, "", false},
       LookupOutcome::Found,
       kPs},
      {"current folder only", {{"powershell.exe", 1}}, {kSys, "", false}, LookupOutcome::Refused, "powershell.exe"},
      {"current folder not probed", {{"powershell.exe", 2}, {kPs, 1}}, {kSys, "", true}, LookupOutcome::Found, kPs},
      {"relative entry held back, then same file",
       {{"tools\\powershell.exe", 1}, {kPs, 1}},
       {std::string("tools;") + kSys, "", true},
       LookupOutcome::Found,
       kPs},
      {"relative entry held back, then different file",
       {{"tools\\powershell.exe", 3}, {kPs, 1}},
       {std::string("tools;") + kSys, "", true},
       LookupOutcome::Refused,
       "tools\\powershell.exe"},
      {"relative entry only",
       {{"tools\\powershell.exe", 3}},
       {"tools", "", true},
       LookupOutcome::Refused,
       "tools\\powershell.exe"},
      {"drive-relative entry is relative",
       {{"C:tools\\powershell.exe", 3}},
       {"C:tools", "", true},
       LookupOutcome::Refused,
       "C:tools\\powershell.exe"},
      {"rooted entry without drive is relative",
       {{"\\tools\\powershell.exe", 3}},
       {"\\tools", "", true},
       LookupOutcome::Refused,
       "\\tools\\powershell.exe"},
      {"current folder and relative entry, same file, then absolute",
       {{"powershell.exe", 1}, {"tools\\powershell.exe", 1}, {kPs, 1}},
       {std::string("tools;") + kSys, "", false},
       LookupOutcome::Found,
       kPs},
      {"quoted entry with semicolon",
       {{"C:\\a;b\\powershell.exe", 1}},
       {"\"C:\\a;b\";C:\\x", "", false},
       LookupOutcome::Found,
       "C:\\a;b\\powershell.exe"},
      {"empty entries skipped", {{kPs, 1}}, {std::string(";;") + kSys + ";", "", false}, LookupOutcome::Found, kPs},
      {"a folder is no match",
       {{kPs, 0}, {"C:\\b\\powershell.exe", 1}},
       {std::string(kSys) + ";C:\\b", "", false},
       LookupOutcome::Found,
       "C:\\b\\powershell.exe"},
      {"extension from PATHEXT", {{kPs + ".cmd", 1}}, {kSys, "", false}, LookupOutcome::Found, kPs + ".cmd"},
      {"PATHEXT lower-cased and dotted",
       {{kPs + ".ps1", 1}},
       {kSys, "EXE;PS1", false},
       LookupOutcome::Found,
       kPs + ".ps1"},
      {"PATHEXT replaces the defaults", {{kPs + ".cmd", 1}}, {kSys, ".COM", false}, LookupOutcome::NotFound, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFiles files(c.files);
    const LookupResult r = findProgram("powershell.exe", c.env, files);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.path, c.path);
  }
}

TEST(FindProgram, TriesTheNameUnchangedThenEachExtension) {
  // With no files nothing matches, so the search cannot stop early and every candidate is
  // recorded.
  FakeFiles files({});
  (void)findProgram("powershell.exe", {"C:\\p", "", true}, files);
  // Extensions are appended even though the name already ends in .exe. The bare name is absent
  // because the flag is true.
  EXPECT_EQ(files.probed,
            (std::vector<std::string>{"C:\\p\\powershell.exe", "C:\\p\\powershell.exe.com", "C:\\p\\powershell.exe.exe",
                                      "C:\\p\\powershell.exe.bat", "C:\\p\\powershell.exe.cmd"}));
}

}  // namespace
}  // namespace zolva
