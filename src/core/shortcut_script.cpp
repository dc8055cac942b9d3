/*
 * Builds the shortcuts as data, turns them into a single PowerShell command and compares a
 * marker's text with the executable path. Each value that varies enters the script through
 * quotePowerShell, so paths with spaces, quotes or dollar signs stay plain text. Quoting and
 * trimming both step through the text by whole UTF-8 characters, because the characters they look
 * for can be several bytes long.
 */
#include "shortcut_script.hpp"

#include "paths.hpp"
#include "product.hpp"
#include "utf.hpp"

namespace zolva {

namespace {

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isSingleQuote(char32_t c) { return c == 0x27 || (c >= 0x2018 && c <= 0x201B); }

}  // namespace

std::vector<Shortcut> shortcutTable(std::string_view userProfile, std::string_view appData) {
  const std::string desktop = joinPath({userProfile, "Desktop"});
  const std::string programs = joinPath({appData, "Microsoft", "Windows", "Start Menu", "Programs"});
  const std::string shopLink = std::string(kShopTitle) + ".lnk";
  const std::string adminLink = std::string(kAdminTitle) + ".lnk";
  return {
      {joinPath({desktop, shopLink}), ""},
      {joinPath({programs, shopLink}), ""},
      {joinPath({programs, adminLink}), "--admin"},
  };
}

std::string quotePowerShell(std::string_view value) {
  std::string out = "'";
  for (size_t pos = 0; pos < value.size();) {
    const size_t start = pos;
    const char32_t c = decodeUtf8(value, pos);
    // The bytes are copied as they stood, and a quote's bytes are copied twice: O'Neil becomes
    // 'O''Neil', and a three-byte U+2019 is doubled as a whole.
    const std::string_view unit = value.substr(start, pos - start);
    out += unit;
    if (isSingleQuote(c)) out += unit;
  }
  out += '\'';
  return out;
}

std::string shortcutScript(const std::vector<Shortcut>& table, std::string_view executablePath) {
  const std::string target = quotePowerShell(executablePath);
  const std::string folder = quotePowerShell(parentFolder(executablePath));
  // The icon index is appended before quoting, so that it ends up inside the literal.
  const std::string icon = quotePowerShell(std::string(executablePath) + ",0");
  // With 'Stop' a failed step ends the script instead of letting it run on to the next shortcut.
  std::string script = "$ErrorActionPreference='Stop';$w=New-Object -ComObject WScript.Shell;";
  for (const Shortcut& s : table) {
    script += "$s=$w.CreateShortcut(";
    script += quotePowerShell(s.path);
    script += ");$s.TargetPath=";
    script += target;
    script += ";$s.Arguments=";
    script += quotePowerShell(s.arguments);
    script += ";$s.WorkingDirectory=";
    script += folder;
    script += ";$s.IconLocation=";
    script += icon;
    script += ";$s.Save();";
  }
  return script;
}

std::vector<std::string> powershellArguments(std::string script) {
  return {"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy",
          "Bypass",         "-Command",   std::move(script)};
}

std::string_view trimWhiteSpace(std::string_view text) {
  size_t begin = std::string_view::npos;
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    if (!isWhiteSpace(decodeUtf8(text, pos))) {
      if (begin == std::string_view::npos) begin = start;
      // The end moves past each character that is not white space, so inner spaces survive: " a b
      // " gives begin 1, end 4 and "a b".
      end = pos;
    }
  }
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, end - begin);
}

bool markerRecords(std::string_view markerContent, std::string_view executablePath) {
  return trimWhiteSpace(markerContent) == executablePath;
}

}  // namespace zolva
