#include "environment.hpp"

#include <windows.h>

#include <vector>

#include "../core/paths.hpp"
#include "handles.hpp"
#include "wide.hpp"

namespace zolva {

namespace {

// Text from a Windows call that fills a caller's buffer and reports the
// length it needs when the buffer is too small (or, like GetModuleFileNameW,
// fills it to the brim). Grows the buffer until the text fits.
template <typename Call>
std::optional<std::string> readGrowing(Call call) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (GetLastError() != ERROR_SUCCESS) return std::nullopt;
      return std::string();
    }
    if (n < buffer.size()) return fromWide(buffer.data(), n);
    if (buffer.size() >= 0x20000) return std::nullopt;  // longer than any Windows path or variable
    buffer.resize(buffer.size() * 2 > n + 1 ? buffer.size() * 2 : n + 1);
  }
}

}  // namespace

std::string environmentVariable(std::string_view name) {
  const std::wstring wname = toWide(name);
  return readGrowing([&](wchar_t* buf, DWORD size) { return GetEnvironmentVariableW(wname.c_str(), buf, size); })
      .value_or(std::string());
}

bool environmentVariableDefined(std::string_view name) {
  const std::wstring wname = toWide(name);
  wchar_t probe[1];
  SetLastError(ERROR_SUCCESS);
  if (GetEnvironmentVariableW(wname.c_str(), probe, 1) != 0) return true;
  return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::optional<std::string> executablePath() {
  return readGrowing([](wchar_t* buf, DWORD size) { return GetModuleFileNameW(nullptr, buf, size); });
}

std::optional<std::string> absolutePath(const std::string& path) {
  const std::wstring wide = toWide(path);
  return readGrowing([&](wchar_t* buf, DWORD size) { return GetFullPathNameW(wide.c_str(), size, buf, nullptr); });
}

void createFolderTree(const std::string& path) {
  const std::wstring wide = toWide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return;  // a folder, or a file in the way
  const std::string parent = parentFolder(path);
  if (parent != path && parent != "." && !parent.empty()) createFolderTree(parent);
  (void)CreateDirectoryW(wide.c_str(), nullptr);  // failures surface later, where the folder is used
}

std::optional<std::string> readWholeFile(const std::string& path) {
  const UniqueHandle file(CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string content;
  char chunk[4096];
  DWORD got;
  for (;;) {
    if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) return std::nullopt;
    if (got == 0) return content;
    content.append(chunk, got);
  }
}

bool writeWholeFile(const std::string& path, std::string_view bytes) {
  const UniqueHandle file(
      CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace zolva
