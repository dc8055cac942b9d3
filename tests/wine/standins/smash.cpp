// Overruns a local buffer in a function compiled with the program's own
// flags: the stack protector must end the process before the function
// returns into the overwritten stack.
//   smash.exe RESULTFILE [BYTES]
#include <windows.h>

#include <string>

#include "text_file.hpp"

extern "C" void* __stack_chk_guard;  // libssp's, seeded as the program seeds it

namespace {

// Copies `count` bytes into a 16-byte local, however many that is.
__attribute__((noinline)) int overrun(const volatile char* from, int count) {
  char local[16];
  for (int i = 0; i < count; ++i) local[i] = from[i];
  int sum = 0;
  for (char c : local) sum += c;
  return sum;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::string result = zolva::fromWide(argv[1], wcslen(argv[1]));
  char guard[32];
  wsprintfA(guard, "guard=%p\n", __stack_chk_guard);
  standin::appendFile(result, guard);
  static volatile char bytes[256];
  for (auto& b : bytes) b = 'x';
  const int count = argc > 2 ? _wtoi(argv[2]) : 64;
  const int sum = overrun(bytes, count);
  standin::appendFile(result, "returned " + std::to_string(sum) + "\n");
  return 0;
}
