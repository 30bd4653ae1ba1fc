/*
 * Runs one platform timer on the control's window while the period is above 0. It starts the timer
 * once the window exists, restarts it when the period changes, and raises the periodic event for
 * each of its own ticks.
 */
#include "controls/timer.h"

bool Timer::Create(const ControlPlacement& placement) {
  return MakeSystemWindow(WindowKind::Timer, placement,
                          placement.commonStyle | win32::kChild | win32::kClipSiblings, "");
}

void Timer::OnCreated(WindowHandle window) {
  Control::OnCreated(window);
  // The constructor only stores the period; starting waits until here because the timer needs
  // window_.
  if (period_ > 0) {
    ThePlatform().StartTimer(window_, kPlatformTimerId, static_cast<unsigned>(period_));
    running_ = true;
  }
}

PropertyType Timer::TypeOf(int ownIndex) const {
  return ownIndex == kTimerPeriod ? PropertyType::Integer : PropertyType::None;
}

PropertySlot Timer::Read(int ownIndex) { return ownIndex == kTimerPeriod ? SlotFromInteger(period_) : 0; }

void Timer::Write(int ownIndex, PropertySlot value) {
  if (ownIndex == kTimerPeriod) SetPeriod(IntegerFromSlot(value));
}

void Timer::SetPeriod(std::int32_t period) {
  // A negative period counts as 0, which stops the timer. A changed period stops the old timer
  // before starting the new one.
  if (period < 0) period = 0;
  if (period == period_) return;  // a running timer keeps its phase
  period_ = period;
  Platform& platform = ThePlatform();
  if (running_) platform.StopTimer(window_, kPlatformTimerId);
  running_ = period > 0;
  if (running_) platform.StartTimer(window_, kPlatformTimerId, static_cast<unsigned>(period));
}

void Timer::OnTimer(std::uintptr_t id) {
  if (id == kPlatformTimerId && running_) Raise(kPeriodicEvent);
}

void Timer::OnDestroying() {
  if (running_) ThePlatform().StopTimer(window_, kPlatformTimerId);
  running_ = false;
}
