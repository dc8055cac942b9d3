#pragma once
// Finding the program file to run for a bare name such as "powershell.exe",
// along PATH with PATHEXT, without ever running a file that was found only
// through the current folder or a relative PATH entry.
#include <string>
#include <string_view>

namespace zolva {

// What the lookup may ask of the file system. Relative paths are relative to
// the process's current folder.
class FileProbe {
 public:
  virtual ~FileProbe() = default;
  // An existing file that is not a folder.
  virtual bool isFile(const std::string& path) = 0;
  // Both paths name the same existing file.
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
};

struct LookupEnvironment {
  std::string path;                   // PATH, empty when unset
  std::string pathext;                // PATHEXT, empty when unset
  bool noCurrentFolderProbe = false;  // NoDefaultCurrentDirectoryInExePath is defined
};

enum class LookupOutcome { Found, Refused, NotFound };

struct LookupResult {
  LookupOutcome outcome = LookupOutcome::NotFound;
  std::string path;  // the file to run when Found; the held-back match when Refused
};

LookupResult findProgram(std::string_view file, const LookupEnvironment& env, FileProbe& probe);

}  // namespace zolva
