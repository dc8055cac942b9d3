// The program is built without exceptions, so a termination can only come
// from a broken invariant inside the standard library. The library's default
// handler would print a demangled exception name and pulls the whole C++
// demangler (about 50 KB) into the executable for that; end quietly instead.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
