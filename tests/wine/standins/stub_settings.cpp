#include "stub_settings.hpp"

#include <cstdlib>
#include <map>
#include <sstream>

#include "stub_runtime.hpp"
#include "text_file.hpp"

namespace stub {

namespace {

struct Entry {
  const char* name;
  const char* what;  // what fails, or happens instead, or how the runtime behaves
};

// The steps ZOLVA_STUB_FAIL can fail ("step=hexcode", "step#N=hexcode").
constexpr Entry kFailSteps[] = {
    {"create", "CreateCoreWebView2EnvironmentWithOptions returns the code at once"},
    {"environment", "the environment completes with the code"},
    {"controller-request", "CreateCoreWebView2Controller returns the code at once"},
    {"controller", "the controller completes with the code"},
    {"get-settings", "ICoreWebView2::get_Settings returns the code"},
    {"context-menus", "ICoreWebView2Settings::put_AreDefaultContextMenusEnabled returns the code"},
    {"dev-tools", "ICoreWebView2Settings::put_AreDevToolsEnabled returns the code"},
    {"close-before-environment", "the user closes the window just before the environment completes"},
    {"close-instead-of-environment", "the user closes the window, and the environment never completes"},
    {"close-before-controller", "the user closes the window just before the controller completes"},
    {"close-before-ready", "the user closes the window, and the controller never completes"},
    {"no-environment", "the environment never completes (a runtime that does not answer)"},
};

// What ZOLVA_STUB_RUNTIME can set ("name[#N][=value]", #N for the Nth
// environment only).
constexpr Entry kSettings[] = {
    {"environment5", "=0: no ICoreWebView2Environment5 (an older runtime)"},
    {"exit-event",
     "=MS|never|hung: BrowserProcessExited that long after a browser exit (200 ms by default), or never (the "
     "browser ends, unheard), or hung (it never ends, and its user data folder stays in use)"},
    {"slow-controller", "=MS: the controller completes that much later"},
    {"other-program-during-controller", "another program takes the foreground as the controller is being made"},
    {"slow-box", "=MS: the program's message boxes appear that much later"},
    {"close-after-failure", "the user closes the window right after a failed completion"},
    {"exit-after-controller-failure",
     "=MS: a failed controller takes its browser down: BrowserProcessExited that long afterwards"},
    {"script-at-controller", "the page script starts as the controller is asked for, not at the first Navigate"},
    {"script-at-environment", "the page script starts at the loader's first call, refused or not"},
};

// The names of a list ("name[#N][=value],..."), each checked once against
// its table: an unknown one is logged as a fault.
template <size_t N>
void checkNames(const std::string& list, const Entry (&table)[N], const char* fault) {
  std::stringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    const std::string name = item.substr(0, item.find_first_of("#="));
    bool known = false;
    for (const Entry& e : table) known |= name == e.name;
    if (!known && !item.empty()) log(std::string(fault) + " " + item);
  }
}

std::map<std::string, int> stepCounts;

}  // namespace

HRESULT failureFor(const char* step) {
  const std::string list = standin::env(L"ZOLVA_STUB_FAIL");
  static const bool checked = (checkNames(list, kFailSteps, "UNKNOWN-STEP"), true);
  (void)checked;
  const std::string nth = std::string(step) + "#" + std::to_string(++stepCounts[step]);
  std::stringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    const size_t eq = item.find('=');
    if (item.substr(0, eq) == step || item.substr(0, eq) == nth) {
      return eq == std::string::npos ? E_FAIL : static_cast<HRESULT>(strtoul(item.c_str() + eq + 1, nullptr, 16));
    }
  }
  return S_OK;
}

std::optional<std::string> runtimeSetting(const std::string& name, int number) {
  const std::string list = standin::env(L"ZOLVA_STUB_RUNTIME");
  static const bool checked = (checkNames(list, kSettings, "UNKNOWN-SETTING"), true);
  (void)checked;
  std::stringstream items(list);
  std::optional<std::string> any;
  for (std::string item; std::getline(items, item, ',');) {
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (key == name + "#" + std::to_string(number)) return value;
    if (key == name && !any) any = value;
  }
  return any;
}

}  // namespace stub
