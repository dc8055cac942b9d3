// The stack protector's guard, seeded before anything else runs.
//
// Every function with a local array checks on return that the guard value
// below its locals is intact (-fstack-protector-strong, MinGW's libssp). libssp
// seeds the guard in a constructor of its own through CryptoAPI, which loads a
// cryptographic provider at every start (about 5 ms under Wine). Seeded first
// from the system's generator, the guard is set by the time libssp's
// constructor runs, and that constructor then leaves it alone.
#include <windows.h>
// needs windows.h first
#include <ntsecapi.h>

extern "C" void* __stack_chk_guard;  // libssp's

namespace {

// Runs before every other constructor, and checks no guard itself: the value
// changes under it.
__attribute__((constructor(101), no_stack_protector)) void seedStackGuard() {
  void* guard = nullptr;
  if (RtlGenRandom(&guard, sizeof guard) && guard) __stack_chk_guard = guard;
}

}  // namespace
