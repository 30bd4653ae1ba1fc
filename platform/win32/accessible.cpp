/*
 * Serves screen readers through COM objects made when a window is asked for one. AnswerForControl
 * and AnswerForWindow look up the top-level window's owner and, the first time, load the system
 * functions and start COM (Ready). They then wrap the system's standard object for the window in
 * an AccessibleObject and hand it over with LresultFromObject. A control's wrapper gives its name,
 * value, role and state from the owner's facts. A window's wrapper gives the child count, child
 * lookup, first and last child and enumeration from the owner's child list. Every other call goes
 * to the standard object. Live wrappers are registered with Accessibility, so that WindowGoing can
 * cut them off from a window being destroyed.
 */
#include "platform/win32/accessible.h"

#include <oleacc.h>

#include <algorithm>
#include <string>

#include "platform/client_indices.h"
#include "platform/win32/code_page.h"

namespace {

// The interfaces' identities, spelled out: no import library's copy is needed.
const IID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIEnumVariant = {0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIOleWindow = {0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The system functions the objects need, loaded from the system folder.
struct SystemCalls {
  // Each pointer stays null until Ready looks it up; objects are made only after Ready has
  // returned true.
  HRESULT(WINAPI* createStandard)(HWND, LONG, REFIID, void**) = nullptr;
  LRESULT(WINAPI* resultFromObject)(REFIID, WPARAM, IUnknown*) = nullptr;
  HRESULT(WINAPI* objectFromWindow)(HWND, DWORD, REFIID, void**) = nullptr;
  BSTR(WINAPI* allocateString)(const OLECHAR*) = nullptr;
  void(WINAPI* freeString)(BSTR) = nullptr;
  HRESULT(WINAPI* initialize)(void*, DWORD) = nullptr;
  HRESULT(WINAPI* disconnect)(IUnknown*, DWORD) = nullptr;
};
// Shared by every object and by Accessibility; filled once by Ready.
SystemCalls g_system;

template <typename Function>
bool Find(HMODULE module, const char* name, Function& function) {
  // A module that failed to load yields a null function, so a missing library fails Ready without
  // a separate check.
  FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
  // Goes through the plain function pointer type so that FARPROC converts to the exact signature
  // expected.
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
  return function != nullptr;
}

// Only a VT_I4 CHILDID_SELF counts; any child id or other variant type goes on to the standard
// object.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

void SetInteger(VARIANT* variant, LONG value) {
  variant->vt = VT_I4;
  variant->lVal = value;
}

}  // namespace

// One object: a control's (its own role, state, name and value) or a
// window's client area (its controls in reading order). It lives as long as
// its clients hold it, and lets go of its window when the window goes.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor): COM, Release deletes
class AccessibleObject final : public IAccessible, public IOleWindow, public IEnumVARIANT {
 public:
  // A Control answers from the owner's facts; a Window answers its children and is the only kind
  // that enumerates.
  enum class Kind { Control, Window };

  // Takes over the caller's reference to standard and starts with one reference of its own, which
  // the maker must hand on or release.
  AccessibleObject(Accessibility& owner, Kind kind, HWND window, IAccessible* standard)
      : owner_(owner), kind_(kind), window_(window), standard_(standard) {
    // Registered for its whole life, so that WindowGoing can find it by window.
    owner_.Register(this);
  }
  AccessibleObject(const AccessibleObject&) = delete;
  AccessibleObject& operator=(const AccessibleObject&) = delete;

  HWND window() const { return window_; }

  // Releasing the standard object and clearing the window makes Gone true, so every later call
  // reports disconnection; a second call releases nothing more.
  void LetGo() {
    if (standard_ != nullptr) standard_->Release();
    standard_ = nullptr;
    window_ = nullptr;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // IUnknown and IDispatch both map to the IAccessible base, so any request for them returns the
    // same pointer.
    if (IsEqualIID(id, kIUnknown) || IsEqualIID(id, kIDispatch) || IsEqualIID(id, kIAccessible)) {
      *object = static_cast<IAccessible*>(this);
    } else if (IsEqualIID(id, kIOleWindow)) {
      *object = static_cast<IOleWindow*>(this);
    } else if (IsEqualIID(id, kIEnumVariant) && kind_ == Kind::Window) {
      *object = static_cast<IEnumVARIANT*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // Each successful query adds a reference that the caller must release.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // The last release lets go of the standard object, takes the object off the live list and
  // deletes it; the private destructor leaves deletion to this path.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) {
      LetGo();
      owner_.Unregister(this);
      delete this;
    }
    return left;
  }

  // IDispatch: clients call the methods themselves.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // No type information is offered, so clients must call the IAccessible methods directly.
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible: what the window's owner tells, the rest from the system's own object.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return Gone() ? Disconnected() : standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (Gone()) return Disconnected();
    // A control's child count comes from the standard object; only a window counts the owner's
    // children.
    if (kind_ != Kind::Window) return standard_->get_accChildCount(count);
    if (count == nullptr) return E_POINTER;
    *count = static_cast<LONG>(Children().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    if (Gone()) return Disconnected();
    if (kind_ != Kind::Window) return standard_->get_accChild(child, object);
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Asked afresh on every call, so an index refers to the owner's current order.
    std::vector<HWND> children = Children();
    std::size_t index = 0;
    // Only a VT_I4 id that ChildIndex accepts for this many children is looked up; anything else
    // is E_INVALIDARG.
    if (child.vt != VT_I4 || !ChildIndex(static_cast<std::int32_t>(child.lVal), children.size(), index)) {
      return E_INVALIDARG;
    }
    // The client receives the system's own window object for that control.
    return WindowObject(children[index], object);
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (Gone()) return Disconnected();
    AccessibleFacts facts;
    // Goes to the standard object for a child id, when the owner gives no facts, or when it sets
    // no name.
    if (!IsSelf(child) || !Facts(facts) || !facts.hasName) return standard_->get_accName(child, name);
    return Text(facts.name, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (Gone()) return Disconnected();
    AccessibleFacts facts;
    if (!IsSelf(child) || !Facts(facts) || !facts.hasValue) return standard_->get_accValue(child, value);
    // The system's value where it gives one; the program's where it gives none.
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    HRESULT result = standard_->get_accValue(child, value);
    // A non-empty system value is returned as it stands.
    if (SUCCEEDED(result) && *value != nullptr && (*value)[0] != L'\0') return result;
    // The empty string from the system is freed before being replaced, so it does not leak.
    if (*value != nullptr) g_system.freeString(*value);
    return Text(facts.value, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return Gone() ? Disconnected() : standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (Gone()) return Disconnected();
    AccessibleFacts facts;
    if (!IsSelf(child) || !Facts(facts) || !facts.hasRole) return standard_->get_accRole(child, role);
    if (role == nullptr) return E_POINTER;
    SetInteger(role, static_cast<LONG>(facts.role));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (Gone()) return Disconnected();
    AccessibleFacts facts;
    // The owner's state is used under the same hasRole flag as the role, so a control whose role
    // the owner gives also gets its state from the owner.
    if (!IsSelf(child) || !Facts(facts) || !facts.hasRole) return standard_->get_accState(child, state);
    if (state == nullptr) return E_POINTER;
    SetInteger(state, static_cast<LONG>(facts.state));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
    return Gone() ? Disconnected() : standard_->get_accHelp(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return Gone() ? Disconnected() : standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
    return Gone() ? Disconnected() : standard_->get_accKeyboardShortcut(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return Gone() ? Disconnected() : standard_->get_accFocus(focus);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return Gone() ? Disconnected() : standard_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return Gone() ? Disconnected() : standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return Gone() ? Disconnected() : standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    return Gone() ? Disconnected() : standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (Gone()) return Disconnected();
    // Only first and last child of the window itself are answered here; other directions, starting
    // points and control objects go to the standard object.
    if (kind_ != Kind::Window || !IsSelf(start) || (direction != NAVDIR_FIRSTCHILD && direction != NAVDIR_LASTCHILD)) {
      return standard_->accNavigate(direction, start, end);
    }
    if (end == nullptr) return E_POINTER;
    end->vt = VT_EMPTY;
    std::vector<HWND> children = Children();
    // With no children the result is S_FALSE and end stays VT_EMPTY.
    if (children.empty()) return S_FALSE;
    IDispatch* object = nullptr;
    HRESULT result = WindowObject(direction == NAVDIR_FIRSTCHILD ? children.front() : children.back(), &object);
    if (FAILED(result)) return result;
    end->vt = VT_DISPATCH;
    end->pdispVal = object;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return Gone() ? Disconnected() : standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return Gone() ? Disconnected() : standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  // IOleWindow: which window the object stands for.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = window_;
    // The handle is written even when the window is gone, but the result then reports
    // disconnection.
    return Gone() ? Disconnected() : S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IEnumVARIANT (the window's): its controls' objects in reading order.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* items, ULONG* fetched) override {
    if (Gone()) return Disconnected();
    if (items == nullptr) return E_POINTER;
    std::vector<HWND> children = Children();
    ULONG given = 0;
    // next_ carries over between calls; a child whose object cannot be made is skipped and still
    // advances next_.
    while (given < count && next_ < children.size()) {
      IDispatch* object = nullptr;
      if (FAILED(WindowObject(children[next_++], &object))) continue;
      items[given].vt = VT_DISPATCH;
      items[given].pdispVal = object;
      ++given;
    }
    if (fetched != nullptr) *fetched = given;
    // S_FALSE when fewer than count came, as at the end of the list.
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    if (Gone()) return Disconnected();
    // The step is what ItemsLeftFor allows from next_ within the current child count; a short step
    // returns S_FALSE.
    std::size_t skipped = ItemsLeftFor<std::size_t>(next_, Children().size(), count);
    next_ += skipped;
    return skipped == count ? S_OK : S_FALSE;
  }
  // Works even on a gone object, since it only moves the place back to the start.
  HRESULT STDMETHODCALLTYPE Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) override {
    if (copy == nullptr) return E_POINTER;
    *copy = nullptr;
    if (Gone()) return Disconnected();
    // The clone takes its own reference to the shared standard object, because each object
    // releases standard_ once when it lets go.
    standard_->AddRef();
    auto* made = new AccessibleObject(owner_, kind_, window_, standard_);
    // The copy goes on from the same place in the enumeration.
    made->next_ = next_;
    *copy = made;
    return S_OK;
  }

 private:
  ~AccessibleObject() = default;

  // Gone also when the window handle no longer names a window, even before WindowGoing has run.
  bool Gone() const { return standard_ == nullptr || !IsWindow(window_); }
  static HRESULT Disconnected() { return RPC_E_DISCONNECTED; }

  WindowOwner* TopLevelOwner() const {
    // A control's top-level window is taken to be its direct parent; a window object is its own
    // top level.
    HWND topLevel = kind_ == Kind::Window ? window_ : GetParent(window_);
    return topLevel != nullptr ? owner_.OwnerOf(topLevel) : nullptr;
  }
  bool Facts(AccessibleFacts& facts) const {
    WindowOwner* topLevel = TopLevelOwner();
    // Only control objects get facts, and the owner may decline for a given control.
    return kind_ == Kind::Control && topLevel != nullptr && topLevel->OnAccessibleFacts(Handle(window_), facts);
  }
  std::vector<HWND> Children() const {
    std::vector<HWND> children;
    if (WindowOwner* topLevel = TopLevelOwner()) {
      // The owner's handles are the window handles themselves.
      for (WindowHandle child : topLevel->OnAccessibleChildren()) children.push_back(reinterpret_cast<HWND>(child));
    }
    return children;
  }
  static WindowHandle Handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }
  static HRESULT WindowObject(HWND child, IDispatch** object) {
    return g_system.objectFromWindow(child, static_cast<DWORD>(OBJID_WINDOW), kIDispatch,
                                     reinterpret_cast<void**>(object));
  }
  // Owner texts are GBK and are widened before being allocated; a null string from the allocation
  // is reported as out of memory.
  static HRESULT Text(const std::string& gbk, BSTR* text) {
    if (text == nullptr) return E_POINTER;
    *text = g_system.allocateString(WideFromGbk(gbk).c_str());
    return *text != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  Accessibility& owner_;
  Kind kind_;
  HWND window_;
  IAccessible* standard_;
  // Starts at one for the reference the maker holds.
  ULONG references_ = 1;
  std::size_t next_ = 0;  // the enumeration's place
};

bool Accessibility::Ready() {
  // Loading is tried once; later calls return the first outcome, success or failure.
  if (loaded_) return usable_;
  loaded_ = true;
  // From the system folder only (the program sets that search order first thing).
  HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
  HMODULE oleaut = LoadLibraryW(L"oleaut32.dll");
  HMODULE ole = LoadLibraryW(L"ole32.dll");
  // All seven functions must be found; the && chain stops at the first missing one, leaving
  // usable_ false.
  usable_ = Find(oleacc, "CreateStdAccessibleObject", g_system.createStandard) &&
            Find(oleacc, "LresultFromObject", g_system.resultFromObject) &&
            Find(oleacc, "AccessibleObjectFromWindow", g_system.objectFromWindow) &&
            Find(oleaut, "SysAllocString", g_system.allocateString) &&
            Find(oleaut, "SysFreeString", g_system.freeString) && Find(ole, "CoInitializeEx", g_system.initialize) &&
            Find(ole, "CoDisconnectObject", g_system.disconnect);
  // The objects are handed across processes from this thread's apartment.
  if (usable_) {
    HRESULT started = g_system.initialize(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means COM was already started on this thread in another model, and it
    // still works there, so that counts as usable; S_FALSE from an earlier start is a success as
    // well.
    usable_ = SUCCEEDED(started) || started == RPC_E_CHANGED_MODE;
  }
  return usable_;
}

bool Accessibility::Answer(AccessibleObject* object, WPARAM flags, LRESULT& answer) {
  // Whatever LresultFromObject returns, an error code included, becomes the message's answer, so
  // this always returns true.
  answer = g_system.resultFromObject(kIAccessible, flags, static_cast<IAccessible*>(object));
  object->Release();  // the answer holds what it needs
  return true;
}

bool Accessibility::AnswerForControl(HWND control, WPARAM flags, LPARAM objectId, LRESULT& answer) {
  // Requests for any object id other than OBJID_CLIENT go to the system.
  if (static_cast<LONG>(objectId) != OBJID_CLIENT) return false;
  HWND parent = GetParent(control);
  WindowOwner* topLevel = parent != nullptr ? ownerOf_(parent) : nullptr;
  AccessibleFacts facts;
  // A control is wrapped only when its parent's owner gives facts for it at this moment.
  if (topLevel == nullptr || !topLevel->OnAccessibleFacts(reinterpret_cast<WindowHandle>(control), facts)) return false;
  IAccessible* standard = nullptr;
  // Ready comes after the owner's check, so nothing is loaded until a control or window has
  // something of its own to tell.
  if (!Ready() ||
      FAILED(g_system.createStandard(control, OBJID_CLIENT, kIAccessible, reinterpret_cast<void**>(&standard)))) {
    return false;
  }
  // The new object holds the reference from createStandard and its own first reference, which
  // Answer gives up.
  return Answer(new AccessibleObject(*this, AccessibleObject::Kind::Control, control, standard), flags, answer);
}

bool Accessibility::AnswerForWindow(HWND window, WPARAM flags, LPARAM objectId, LRESULT& answer) {
  if (static_cast<LONG>(objectId) != OBJID_CLIENT) return false;
  WindowOwner* owner = ownerOf_(window);
  // A window whose owner lists no children keeps the system's object.
  if (owner == nullptr || owner->OnAccessibleChildren().empty()) return false;
  IAccessible* standard = nullptr;
  if (!Ready() ||
      FAILED(g_system.createStandard(window, OBJID_CLIENT, kIAccessible, reinterpret_cast<void**>(&standard)))) {
    return false;
  }
  return Answer(new AccessibleObject(*this, AccessibleObject::Kind::Window, window, standard), flags, answer);
}

void Accessibility::WindowGoing(HWND window) {
  // Gathered first, because a disconnect can drop the last remote reference and reach Unregister,
  // which changes live_ while it would be walked.
  std::vector<AccessibleObject*> going;
  for (AccessibleObject* object : live_) {
    if (object->window() == window) going.push_back(object);
  }
  for (AccessibleObject* object : going) {
    // Letting go first means any call still arriving finds the object gone.
    object->LetGo();
    // Clients in other processes hear of it at their next call.
    g_system.disconnect(static_cast<IAccessible*>(object), 0);
  }
}

void Accessibility::Unregister(AccessibleObject* object) {
  // Removes every entry for the object; the erase-remove form keeps the others in order.
  live_.erase(std::remove(live_.begin(), live_.end(), object), live_.end());
}
