// COM as the end-to-end tests use it from another process: the apartment of
// one test, sole owners of interface pointers, and the interface ids spelled
// out (the import library's copies resolve to thunks here; see the Wine notes).
#pragma once

#include <objbase.h>
#include <oleacc.h>

namespace e2e {

const IID kIAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const IID kIEnumVariant = {0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// COM for this thread, for one test.
struct Com {
  Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~Com() { CoUninitialize(); }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
};

// Sole owner of one interface pointer.
template <typename Interface>
class Held {
 public:
  Held() = default;
  explicit Held(Interface* pointer) : pointer_(pointer) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  Interface** out() { return &pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace e2e
