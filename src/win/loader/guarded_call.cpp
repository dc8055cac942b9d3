#include "guarded_call.hpp"

#include <windows.h>

extern "C" int zolvaCallGuarded(void (*call)(void*), void* context, uint32_t* code);

// Asked by __C_specific_handler about an exception inside the guarded call:
// every exception is taken. `frame` is zolvaCallGuarded's stack pointer after
// its prologue, where it keeps the address for the code.
extern "C" LONG zolvaGuardFilter(EXCEPTION_POINTERS* exception, void* frame) noexcept {
  uint32_t* code = *reinterpret_cast<uint32_t**>(static_cast<char*>(frame) + 32);
  *code = exception->ExceptionRecord->ExceptionCode;
  return EXCEPTION_EXECUTE_HANDLER;
}

namespace zolva {

std::optional<uint32_t> callGuarded(void (*call)(void*), void* context) noexcept {
  uint32_t code = 0;
  if (zolvaCallGuarded(call, context, &code)) return code;
  return std::nullopt;
}

}  // namespace zolva
