// What the window procedures believe of messages any program can send or
// post: lifetime messages, controls' notifications, device announcements;
// and the numbers a screen reader hands in, on 32-bit and 64-bit widths.
#include "platform/message_trust.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/client_indices.h"
#include "platform/win32_values.h"

namespace {

using Lifetime = LifetimeMessage;

constexpr MessageOrigin kInside{false, false};
constexpr MessageOrigin kPosted{true, false};
constexpr MessageOrigin kFromElsewhere{false, true};

TEST(LifetimeMessageTest, BelievedOnlyFromThePlatformsOwnCreationOrDestruction) {
  struct Case {
    const char* what;
    LifetimeFacts facts;
    bool believed;
  } cases[] = {
      // message, origin, creating, destroying, known, subclassed
      {"a window's creation", {Lifetime::NonClientCreate, kInside, true, false, false, false}, true},
      {"its WM_CREATE", {Lifetime::Create, kInside, true, false, true, false}, true},
      {"its destruction", {Lifetime::Destroy, kInside, false, true, true, false}, true},
      {"its last message", {Lifetime::NonClientDestroy, kInside, false, true, true, false}, true},
      {"a creation that fails", {Lifetime::NonClientDestroy, kInside, true, false, true, false}, true},
      {"a system control's destruction", {Lifetime::Destroy, kInside, false, true, true, true}, true},

      // Forged: outside the platform's calls, from elsewhere, or posted.
      {"a second WM_NCCREATE", {Lifetime::NonClientCreate, kInside, true, false, true, false}, false},
      {"WM_NCCREATE outside a creation", {Lifetime::NonClientCreate, kInside, false, false, false, false}, false},
      {"WM_NCCREATE from elsewhere", {Lifetime::NonClientCreate, kFromElsewhere, true, false, false, false}, false},
      {"WM_NCCREATE to a system control", {Lifetime::NonClientCreate, kInside, true, false, false, true}, false},
      {"WM_CREATE outside a creation", {Lifetime::Create, kInside, false, true, true, false}, false},
      {"WM_CREATE before WM_NCCREATE", {Lifetime::Create, kInside, true, false, false, false}, false},
      {"WM_CREATE to a system control", {Lifetime::Create, kInside, true, false, true, true}, false},
      {"WM_DESTROY outside a destruction", {Lifetime::Destroy, kInside, false, false, true, false}, false},
      {"WM_DESTROY posted", {Lifetime::Destroy, kPosted, false, true, true, false}, false},
      {"WM_DESTROY from elsewhere", {Lifetime::Destroy, kFromElsewhere, false, true, true, false}, false},
      {"WM_NCDESTROY outside a destruction", {Lifetime::NonClientDestroy, kInside, false, false, true, true}, false},
      {"WM_NCDESTROY posted", {Lifetime::NonClientDestroy, kPosted, true, true, true, false}, false},
      {"WM_NCDESTROY from elsewhere", {Lifetime::NonClientDestroy, kFromElsewhere, false, true, true, false}, false},
      {"WM_NCDESTROY to a window without a record",
       {Lifetime::NonClientDestroy, kInside, false, true, false, false},
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(BelievesLifetimeMessage(c.facts), c.believed) << c.what;
}

TEST(NotificationTest, BelievedOnlyWhenSentFromWithinTheProgram) {
  EXPECT_TRUE(BelievesNotification(kInside));
  EXPECT_FALSE(BelievesNotification(kPosted));
  EXPECT_FALSE(BelievesNotification(kFromElsewhere));
}

TEST(VolumeAnnouncementTest, OnlyAVolumeArrivingOrGoingWithAWholeHeaderCounts) {
  const unsigned volume = win32::kDeviceKindVolume;
  struct Case {
    unsigned event;
    std::uint32_t size;
    unsigned kind;
    bool counts;
  } cases[] = {
      {win32::kDeviceArrival, 20, volume, true},
      {win32::kDeviceRemoveComplete, 20, volume, true},
      {win32::kDeviceArrival, 4096, volume, true},  // more than a volume's header is still one
      {win32::kDeviceArrival, 20, 5, false},        // a device interface
      {win32::kDeviceArrival, 0, 0, false},         // no header
      {0x8001, 20, volume, false},                  // a query to remove
      {0x0007, 0, 0, false},                        // devices changed, nothing named
      {win32::kDeviceArrival, 11, volume, false},   // shorter than the header
      {win32::kDeviceArrival, 12, volume, false},   // a header, but not a volume's whole
      {win32::kDeviceRemoveComplete, 19, volume, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnnouncesVolumeChange(c.event, c.size, c.kind), c.counts)
        << std::hex << c.event << " size " << std::dec << c.size << " kind " << c.kind;
  }
}

// The screen reader's numbers, with the size type of either build.
template <typename Size>
class ClientIndexTest : public testing::Test {};
using SizeTypes = testing::Types<std::uint32_t, std::uint64_t>;
struct SizeName {
  template <typename Size>
  static std::string GetName(int) {
    return std::to_string(sizeof(Size) * 8) + "Bits";
  }
};
TYPED_TEST_SUITE(ClientIndexTest, SizeTypes, SizeName);

TYPED_TEST(ClientIndexTest, ChildIdsNameOnlyChildrenThatExist) {
  using Size = TypeParam;
  constexpr Size kMost = std::numeric_limits<Size>::max();
  constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t childId;
    Size count;
    bool names;
    Size index;
  } cases[] = {
      {1, 9, true, 0},
      {9, 9, true, 8},
      {10, 9, false, 0},
      {0, 9, false, 0},  // the object itself, not a child
      {-1, 9, false, 0},
      {std::numeric_limits<std::int32_t>::min(), 9, false, 0},
      {std::numeric_limits<std::int32_t>::max(), 9, false, 0},
      {1, 0, false, 0},
      // However many children there may be, no id below 1 names one.
      {0, kMost, false, 0},
      {-1, kMost, false, 0},
      {std::numeric_limits<std::int32_t>::min(), kMost, false, 0},
      {kHighest, kMost, true, Size{kHighest - 1}},
  };
  for (const Case& c : cases) {
    Size index = 77;
    EXPECT_EQ(ChildIndex(c.childId, c.count, index), c.names) << c.childId;
    EXPECT_EQ(index, c.names ? c.index : Size{77}) << c.childId;
  }
}

TYPED_TEST(ClientIndexTest, AnEnumerationMovesAtMostToItsEnd) {
  using Size = TypeParam;
  constexpr Size kMost = std::numeric_limits<Size>::max();
  struct Case {
    Size place;
    Size wanted;
    Size moves;
  } cases[] = {
      {0, 0, 0},
      {0, 3, 3},
      {0, 9, 9},
      {1, 8, 8},
      {1, 9, 8},
      {9, 1, 0},
      {12, 1, 0},  // beyond an end that has come closer
      {1, kMost, 8},
      {1, kMost - 1, 8},
      {8, kMost, 1},
      {kMost, kMost, 0},
      {0, Size{0xFFFFFFFFu}, 9},  // the largest 32-bit count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemsLeftFor(c.place, Size{9}, c.wanted), c.moves) << c.place << " + " << c.wanted;
  }
}

}  // namespace
