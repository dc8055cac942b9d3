#pragma once
// The process environment and file-system calls that the start-up needs.
#include <optional>
#include <string>
#include <string_view>

namespace zolva {

// The variable's value; an unset variable reads as empty text.
std::string environmentVariable(std::string_view name);
// Whether the variable is defined at all, even as empty text.
bool environmentVariableDefined(std::string_view name);

// The main module's full path as Windows reports it, whatever its length.
std::optional<std::string> executablePath();

// The path made absolute as GetFullPathNameW does it; nothing when Windows refuses.
std::optional<std::string> absolutePath(const std::string& path);

// Creates the folder and every missing folder above it; failures are ignored.
void createFolderTree(const std::string& path);

std::optional<std::string> readWholeFile(const std::string& path);
// Creates or empties the file and writes the bytes; false on any failure.
[[nodiscard]] bool writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace zolva
