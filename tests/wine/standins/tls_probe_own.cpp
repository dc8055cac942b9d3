// The probe executable's own thread-local data (built with clang, native TLS):
// it must keep its values whatever the mapped image does with its own.
#include <string.h>

namespace {
thread_local unsigned char own[64] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
}

// True while this thread's copy still holds exactly its initial bytes.
bool ownTlsIntact() {
  static const unsigned char initial[64] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  return memcmp(own, initial, sizeof own) == 0;
}
