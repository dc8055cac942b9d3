#pragma once
// Windows path text, handled without looking at the disk.
#include <initializer_list>
#include <string>
#include <string_view>

namespace zolva {

// Joins the elements: the first non-empty one unchanged, each further one
// after a '\' unless the text so far ends in '\', '/' or ':' (a bare drive
// stays relative to that drive's current folder); leading separators of an
// element that follows a separator are dropped; empty elements are skipped.
// The result is cleaned. Joining nothing but empty text gives empty text.
std::string joinPath(std::initializer_list<std::string_view> elements);

// Lexical cleaning: '/' becomes '\', separator runs shrink to one (a network
// path keeps its two leading ones), "." elements go, ".." removes the element
// before it, and a trailing separator goes except at a root. Empty gives ".".
std::string cleanPath(std::string_view path);

// Length of the leading drive ("C:") or network share ("\\host\share").
size_t volumeNameLength(std::string_view path);

bool isAbsolutePath(std::string_view path);

// The path without its last element, cleaned: "C:\Apps\Zolva.exe" gives
// "C:\Apps", "C:\Zolva.exe" gives "C:\", "\\host\share\Zolva.exe" gives
// "\\host\share\".
std::string parentFolder(std::string_view path);

}  // namespace zolva
