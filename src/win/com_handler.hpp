#pragma once
// A COM handler object whose Invoke forwards to a plain function. The
// program's handlers live as long as the process, so reference counting is a
// no-op, and nothing may throw out of Invoke.
#include <windows.h>
// needs windows.h first
#include <objbase.h>

template <typename Interface, typename A, typename B>
class ComHandler final : public Interface {
 public:
  using Fn = HRESULT (*)(void* context, A, B) noexcept;
  ComHandler(const IID& iid, void* context, Fn fn) : iid_(iid), context_(context), fn_(fn) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) noexcept override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, iid_) || IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<Interface*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(A a, B b) noexcept override { return fn_(context_, a, b); }

 private:
  const IID& iid_;
  void* context_;
  Fn fn_;
};
