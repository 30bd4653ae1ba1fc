// The objects a screen reader reads the window through (IAccessible), made
// when one asks (WM_GETOBJECT). Each wraps the system's own object for its
// window (CreateStdAccessibleObject) and changes only what the window's owner
// tells otherwise: a control's role, state, name and value, the window's
// controls in reading order. Nothing of this is loaded or made before a
// client asks: oleacc, oleaut32 and ole32 are loaded then, and COM is started
// on the UI thread.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/platform.h"

class AccessibleObject;

class Accessibility {
 public:
  // Finds the owner of a window of the platform's, afresh at every call.
  using OwnerLookup = WindowOwner* (*)(HWND window);
  explicit Accessibility(OwnerLookup ownerOf) : ownerOf_(ownerOf) {}
  ~Accessibility() = default;
  Accessibility(const Accessibility&) = delete;
  Accessibility& operator=(const Accessibility&) = delete;

  // The answer to WM_GETOBJECT for a control of a top-level window; false
  // when the system's own object is the answer (the message goes on to it).
  bool AnswerForControl(HWND control, WPARAM flags, LPARAM objectId, LRESULT& answer);
  // The same for a top-level window's client area.
  bool AnswerForWindow(HWND window, WPARAM flags, LPARAM objectId, LRESULT& answer);
  // The window is going: its objects let go of it, and clients that still
  // hold one get an error from then on.
  void WindowGoing(HWND window);

  WindowOwner* OwnerOf(HWND window) const { return ownerOf_(window); }
  // Kept by each object for its lifetime.
  void Register(AccessibleObject* object) { live_.push_back(object); }
  void Unregister(AccessibleObject* object);

 private:
  bool Ready();
  bool Answer(AccessibleObject* object, WPARAM flags, LRESULT& answer);

  OwnerLookup ownerOf_;
  bool loaded_ = false;
  bool usable_ = false;
  std::vector<AccessibleObject*> live_;
};
