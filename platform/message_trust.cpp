/*
 * Pure checks on facts the window procedures gather, with no state of their own.
 */
#include "platform/message_trust.h"

#include "platform/win32_values.h"

bool BelievesLifetimeMessage(const LifetimeFacts& facts) {
  if (facts.origin.posted || facts.origin.fromElsewhere) return false;
  switch (facts.message) {
    case LifetimeMessage::NonClientCreate:
      // NonClientCreate must come before the window has a record and Create after one exists.
      return facts.creating && !facts.windowKnown && !facts.subclassed;
    case LifetimeMessage::Create:
      return facts.creating && facts.windowKnown && !facts.subclassed;
    case LifetimeMessage::Destroy:
    case LifetimeMessage::NonClientDestroy:
      // Also believed while creating, since a failed creation destroys the window.
      return (facts.creating || facts.destroying) && facts.windowKnown;
  }
  return false;
}

bool AnnouncesVolumeChange(unsigned event, std::uint32_t headerSize, unsigned deviceKind) {
  // The size must cover the whole volume header, not just the device header.
  return (event == win32::kDeviceArrival || event == win32::kDeviceRemoveComplete) &&
         headerSize >= win32::kDeviceHeaderSize && deviceKind == win32::kDeviceKindVolume &&
         headerSize >= win32::kVolumeHeaderSize;
}
