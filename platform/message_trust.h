// Whether a message that reaches one of the program's windows is believed.
// Any program on the desktop can send or post our windows any message, so a
// message that claims something only the system or the program itself may
// say is believed only where it can have come from there. The window
// procedures gather the facts; these decide.
#pragma once

#include <cstdint>

// Where a message came from, as far as the window procedure can tell.
struct MessageOrigin {
  bool posted = false;         // taken from the queue by the message loop and dispatched
  bool fromElsewhere = false;  // sent straight from another thread or process
};

// A control's notification to its parent (WM_COMMAND): the control sends it
// from within the program, on the window's own thread; posted or sent from
// elsewhere, it is not the control's.
inline bool BelievesNotification(const MessageOrigin& origin) { return !origin.posted && !origin.fromElsewhere; }

// The messages that tell a window's lifetime. The system sends them on the
// window's own thread while the platform creates the window (the first two)
// or destroys it (the last two; also when a creation fails).
enum class LifetimeMessage { NonClientCreate, Create, Destroy, NonClientDestroy };

struct LifetimeFacts {
  LifetimeMessage message = LifetimeMessage::Create;
  MessageOrigin origin;
  bool creating = false;     // the platform is inside its own creation of a window
  bool destroying = false;   // the platform is inside its own destruction of a window
  bool windowKnown = false;  // the platform keeps a record of the window already
  bool subclassed = false;   // a system control, made before the platform's procedure was set on it
};

// A lifetime message is believed only when it comes from the platform's own
// creation or destruction: not posted, not from elsewhere. The record of a
// window is made once, for a window that has none, and never replaced.
bool BelievesLifetimeMessage(const LifetimeFacts& facts);

// Whether a device announcement (WM_DEVICECHANGE) says that a volume arrived
// or went: the drive set may have changed. `headerSize` is the size its
// device header claims (0 when it carries none), `deviceKind` the kind it
// names, read only when the size covers the header.
bool AnnouncesVolumeChange(unsigned event, std::uint32_t headerSize, unsigned deviceKind);
