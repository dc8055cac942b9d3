// Test probe, run under Wine:
//   probe.exe abi OUT            vtable slots of the declared WebView2 interfaces
//   probe.exe version EXE OUT    the version block as Windows reports it
//   probe.exe screen OUT         the primary screen's size, "WxH"
#include <windows.h>

#include <cstring>
#include <string>

#include "text_file.hpp"
#include "win/webview2.hpp"

namespace {

// With the Itanium C++ ABI that MinGW g++ uses, a pointer to a virtual member
// function holds 1 + the byte offset of its vtable slot.
template <typename T>
size_t slotOf(T method) {
  // The pair a member function pointer is made of: the encoded slot and an adjustment to the
  // object pointer, which is not needed here. With 8-byte pointers, slot 3 lies at byte 24 and is
  // stored as 25, and (25 - 1) / 8 gives 3 again.
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } raw;
  // Stops the build where member function pointers have another size, since the copy below would
  // then read the wrong bytes.
  static_assert(sizeof raw == sizeof method);
  std::memcpy(&raw, &method, sizeof raw);
  return (raw.ptr - 1) / sizeof(void*);
}

// Fills a Row from one name, so the text and the slot cannot drift apart: SLOT(ICoreWebView2,
// Navigate) gives "ICoreWebView2::Navigate" and that method's slot.
#define SLOT(iface, method) \
  { #iface "::" #method, slotOf(&iface::method) }

// Compares the slot the compiler gave each listed method with the number written beside it. Slots
// 0 to 2 belong to IUnknown, so an interface's own methods start at 3. A method left out or added
// in a declaration shifts all those after it, so a late method such as slot 60 also vouches for
// the count of those before it.
std::string abi() {
  struct Row {
    const char* name;
    size_t slot;
  };
  const struct {
    Row row;
    size_t expected;
  } rows[] = {
      {SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller), 3},
      {SLOT(ICoreWebView2Environment, get_BrowserVersionString), 5},
      {SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable), 7},
      {SLOT(ICoreWebView2Controller, get_IsVisible), 3},
      {SLOT(ICoreWebView2Controller, put_Bounds), 6},
      {SLOT(ICoreWebView2Controller, SetBoundsAndZoomFactor), 11},
      {SLOT(ICoreWebView2Controller, MoveFocus), 12},
      {SLOT(ICoreWebView2Controller, remove_AcceleratorKeyPressed), 20},
      {SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged), 23},
      {SLOT(ICoreWebView2Controller, Close), 24},
      {SLOT(ICoreWebView2Controller, get_CoreWebView2), 25},
      {SLOT(ICoreWebView2, get_Settings), 3},
      {SLOT(ICoreWebView2, Navigate), 5},
      {SLOT(ICoreWebView2, add_NavigationCompleted), 15},
      {SLOT(ICoreWebView2, add_PermissionRequested), 23},
      {SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated), 27},
      {SLOT(ICoreWebView2, ExecuteScript), 29},
      {SLOT(ICoreWebView2, CapturePreview), 30},
      {SLOT(ICoreWebView2, PostWebMessageAsString), 33},
      {SLOT(ICoreWebView2, add_WebMessageReceived), 34},
      {SLOT(ICoreWebView2, get_BrowserProcessId), 37},
      {SLOT(ICoreWebView2, Stop), 43},
      {SLOT(ICoreWebView2, get_DocumentTitle), 48},
      {SLOT(ICoreWebView2, OpenDevToolsWindow), 51},
      {SLOT(ICoreWebView2, AddWebResourceRequestedFilter), 57},
      {SLOT(ICoreWebView2, remove_WindowCloseRequested), 60},
      {SLOT(ICoreWebView2Settings, get_IsScriptEnabled), 3},
      {SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled), 12},
      {SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled), 14},
      {SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled), 20},
      {SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source), 3},
      {SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString), 5},
      {SLOT(ICoreWebView2PermissionRequestedEventArgs, get_Uri), 3},
      {SLOT(ICoreWebView2PermissionRequestedEventArgs, get_PermissionKind), 4},
      {SLOT(ICoreWebView2PermissionRequestedEventArgs, put_State), 7},
      {SLOT(ICoreWebView2PermissionRequestedEventArgs, GetDeferral), 8},
      {SLOT(ICoreWebView2Deferral, Complete), 3},
      {SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke), 3},
      {SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke), 3},
      {SLOT(ICoreWebView2WebMessageReceivedEventHandler, Invoke), 3},
      {SLOT(ICoreWebView2PermissionRequestedEventHandler, Invoke), 3},
      {SLOT(ICoreWebView2, add_ProcessFailed), 25},
      {SLOT(ICoreWebView2, Reload), 31},
      {SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke), 3},
      {SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind), 3},
  };
  std::string out;
  for (const auto& r : rows) {
    if (r.row.slot != r.expected) {
      out += std::string("MISMATCH ") + r.row.name + " slot " + std::to_string(r.row.slot) + " expected " +
             std::to_string(r.expected) + "\n";
    }
  }
  // The count comes even after mismatches, so a reader must look for MISMATCH lines and not just
  // for this one.
  return out + "checked " + std::to_string(sizeof rows / sizeof rows[0]) + "\n";
}

// Reads one string of a version block. The value points into the block, so it is converted while
// the block is alive, and the scan stops at the first null or at the reported length. An absent
// string gives "(missing)", which keeps it apart from an empty one.
std::string query(const void* block, const std::wstring& path) {
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block, path.c_str(), &value, &length) || !value) return "(missing)";
  return zolva::fromWide(static_cast<const wchar_t*>(value), wcsnlen(static_cast<const wchar_t*>(value), length));
}

std::string describeBlock(const void* block, const wchar_t* table) {
  std::string out;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block, L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
    char buf[160];
    wsprintfA(buf, "fixed %08lx %08lx.%08lx %08lx.%08lx\n", fixed->dwSignature, fixed->dwFileVersionMS,
              fixed->dwFileVersionLS, fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    out += buf;
  }
  for (const wchar_t* key : {L"CompanyName", L"FileDescription", L"FileVersion", L"LegalCopyright", L"OriginalFilename",
                             L"ProductName", L"ProductVersion"}) {
    out += zolva::fromWide(key, wcslen(key)) + "=" +
           query(block, std::wstring(L"\\StringFileInfo\\") + table + L"\\" + key) + "\n";
  }
  DWORD* translation = nullptr;
  // Four bytes hold one pair, the language in the low word and the code page in the high word.
  // Further pairs are not read.
  if (VerQueryValueW(block, L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
      translation && length >= 4) {
    char buf[32];
    wsprintfA(buf, "translation %04x %04x\n", LOWORD(*translation), HIWORD(*translation));
    out += buf;
  }
  return out;
}

// Describes the version data twice: first as the version functions present it, then from the
// resource of each language by itself, so that one language's block cannot hide a fault in
// another's.
std::string version(const wchar_t* exe) {
  std::string out;
  DWORD ignored;
  const DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
  // A size of 0 means no version data was found; the [default] part is then left out and the
  // languages are still tried.
  std::string data(size, '\0');
  if (size && GetFileVersionInfoW(exe, 0, size, data.data())) {
    // The table the block's own translation names.
    DWORD* translation = nullptr;
    UINT length = 0;
    // Used when the block names no translation. Otherwise language 0x0409 with code page 0x04b0
    // becomes "040904b0", the name of the string table to look in.
    wchar_t table[16] = L"040904b0";
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
        translation) {
      wsprintfW(table, L"%04x%04x", LOWORD(*translation), HIWORD(*translation));
    }
    out += "[default]\n" + describeBlock(data.data(), table);
  }
  // Each language's block, read directly from the resource.
  HMODULE module = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // The language picks the resource, and the table names the strings inside it; 1033 is 0x0409,
  // the first half of its table's name.
  for (const auto& [language, table] : {std::pair{WORD{0}, L"000004b0"}, std::pair{WORD{1033}, L"040904b0"}}) {
    // Resource type 16 is RT_VERSION, and a version resource has the id 1.
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), language);
    if (!found) {
      out += "[" + std::to_string(language) + "] missing\n";
      continue;
    }
    const DWORD bytes = SizeofResource(module, found);
    // Copied because the mapped resource cannot be enlarged in place.
    std::string copy(static_cast<const char*>(LockResource(LoadResource(module, found))), bytes);
    copy.resize(bytes * 2);  // VerQueryValueW may use room after the block
    out += "[" + std::to_string(language) + "]\n" + describeBlock(copy.data(), table);
  }
  return out;
}

}  // namespace

// Each mode checks its own argument count, and an unknown mode or too few arguments returns 2
// without writing. A return of 0 means only that the mode ran: mismatches and missing blocks show
// in the output file alone.
int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && wcscmp(argv[1], L"abi") == 0) {
    standin::appendFile(zolva::fromWide(argv[2], wcslen(argv[2])), abi());
    return 0;
  }
  if (argc >= 3 && wcscmp(argv[1], L"screen") == 0) {
    standin::appendFile(zolva::fromWide(argv[2], wcslen(argv[2])), std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                                                                       std::to_string(GetSystemMetrics(SM_CYSCREEN)));
    return 0;
  }
  if (argc >= 4 && wcscmp(argv[1], L"version") == 0) {
    standin::appendFile(zolva::fromWide(argv[3], wcslen(argv[3])), version(argv[2]));
    return 0;
  }
  return 2;
}
