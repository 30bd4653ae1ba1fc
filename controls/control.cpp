/*
 * Gives every control the same way to report to the shell. The report callbacks live in one
 * file-wide set that the shell installs. Each report first checks its callback, so a report made
 * before installation does nothing.
 */
#include "controls/control.h"

namespace {

ControlReports g_reports;

}  // namespace

void InstallControlReports(const ControlReports& reports) { g_reports = reports; }

void Control::OnGone() {
  if (g_reports.controlGone != nullptr) g_reports.controlGone(windowNumber_, controlNumber_);
}

bool Control::MakeSystemWindow(WindowKind kind, const ControlPlacement& placement, std::uint32_t style,
                               const std::string& text) {
  // The numbers are stored before the window is made, so that later reports name this control.
  windowNumber_ = placement.windowNumber;
  controlNumber_ = placement.controlNumber;
  WindowRequest request;
  request.kind = kind;
  request.parent = placement.parent;
  request.childId = placement.childId;
  request.style = style;
  request.rect = placement.rect;
  request.text = text;
  request.owner = this;
  window_ = ThePlatform().MakeWindow(request);
  return window_ != 0;
}

void Control::Raise(std::int32_t eventIndex) {
  if (g_reports.raiseEvent != nullptr) g_reports.raiseEvent(windowNumber_, controlNumber_, eventIndex);
}

void Control::ReportDrivesWanted() {
  if (g_reports.drivesWanted != nullptr) g_reports.drivesWanted(windowNumber_);
}

void Control::ReportFocus(bool gained) {
  // Only a gained focus is reported to the shell, but both a gain and a loss raise an event.
  if (gained && g_reports.controlFocused != nullptr) g_reports.controlFocused(windowNumber_, controlNumber_);
  Raise(gained ? kGotFocusEvent : kLostFocusEvent);
}

Colour ResolveColour(Colour colour) {
  return colour == 0xFF000000 ? ThePlatform().SystemColour(win32::kColourButtonFace) : colour;
}
