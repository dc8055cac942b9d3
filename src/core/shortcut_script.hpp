#pragma once
// The shortcut table, the PowerShell script that saves the shortcuts, and the
// marker comparison that tells whether this executable path has been done.
#include <string>
#include <string_view>
#include <vector>

namespace zolva {

struct Shortcut {
  std::string path;
  std::string arguments;
};

// Desktop "Zolva 掌柜.lnk", Start menu "Zolva 掌柜.lnk", Start menu
// "Zolva 管理后台.lnk" with "--admin", in that order. Unset variables (empty
// text) give relative paths.
std::vector<Shortcut> shortcutTable(std::string_view userProfile, std::string_view appData);

// A PowerShell single-quoted literal; every single-quote character that
// PowerShell accepts (U+0027, U+2018-U+201B) is doubled.
std::string quotePowerShell(std::string_view value);

// One line, no line breaks: the prefix, then one statement group per entry.
std::string shortcutScript(const std::vector<Shortcut>& table, std::string_view executablePath);

// powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command <script>
std::vector<std::string> powershellArguments(std::string script);

// Trims the Unicode White_Space set (not U+FEFF) from both ends.
std::string_view trimWhiteSpace(std::string_view text);

// The marker records this path when its trimmed content equals it byte for byte.
bool markerRecords(std::string_view markerContent, std::string_view executablePath);

}  // namespace zolva
