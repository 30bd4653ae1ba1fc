// The volume calls on their own, over the fake's workers: calls belong to the
// volume a letter names while it is listed, a call that finds no worker is
// asked again rather than made on the calling thread, each answer goes to the
// sink of its own kind, and once the gate is closed none goes anywhere.
#include "platform/volume_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/drive_list.h"
#include "platform/fake/fake_platform.h"

namespace {

// What the sinks were handed, in order: "C Space", "D Kind 3", and
// "N Space to Kind" for an answer handed to the sink of another kind.
std::vector<std::string> g_handed;

template <VolumeCall kSink>
void Record(const VolumeAnswer& answer) {
  static const char* const kNames[] = {"Space", "Kind", "Label"};
  std::string text = std::string(1, answer.letter) + " " + kNames[static_cast<int>(answer.call)];
  if (answer.call == VolumeCall::Kind) text += " " + std::to_string(answer.kind);
  if (answer.call != kSink) text += std::string(" to ") + kNames[static_cast<int>(kSink)];
  g_handed.push_back(text);
}

std::uint32_t Letters(const std::string& letters) {
  std::uint32_t set = 0;
  for (char letter : letters) set |= DriveLetterBit(letter);
  return set;
}

class VolumeCallsTest : public ::testing::Test {
 protected:
  VolumeCallsTest() : calls_(fake_) {
    InstallVolumeCalls(&calls_);
    calls_.SetSink(VolumeCall::Space, &Record<VolumeCall::Space>);
    calls_.SetSink(VolumeCall::Kind, &Record<VolumeCall::Kind>);
    calls_.SetSink(VolumeCall::Label, &Record<VolumeCall::Label>);
    g_handed.clear();
    FakeDrive fixed;
    fixed.bytes.total = 4096;
    fake_.AddDrive('C', fixed);
    FakeDrive share;
    share.kind = win32::kDriveRemote;
    fake_.AddDrive('N', share);
  }
  ~VolumeCallsTest() override { InstallVolumeCalls(nullptr); }

  void Hold(char letter) { fake_.answering[letter] = FakeAnswering::Held; }
  // The held call of `letter` answers, and the answer arrives through the message loop.
  void Release(char letter) {
    fake_.ReleaseVolumeCall(letter);
    fake_.RunPosted();
  }

  FakePlatform fake_;
  VolumeCalls calls_;
};

TEST_F(VolumeCallsTest, ALetterThatLeavesTheDriveSetTakesItsCallWithItAndStartsAfreshWhenItReturns) {
  calls_.Listed(Letters("CN"));
  std::uint32_t first = calls_.Volume('N');
  Hold('N');
  calls_.Ask('N', VolumeCall::Space);
  calls_.Ask('N', VolumeCall::Kind);  // wanted once the space call answers
  calls_.Ask('C', VolumeCall::Space);

  calls_.Listed(Letters("C"));
  EXPECT_EQ(fake_.SetAsideCallsHeld('N'), 1);
  EXPECT_FALSE(calls_.Busy('N'));
  EXPECT_NE(calls_.Volume('N'), first);
  EXPECT_EQ(fake_.SetAsideCallsHeld('C'), 0) << "a letter that stays keeps its volume";

  // Back as another volume: asked at once on a worker of its own, and only
  // what is asked now; the old call's answer never comes.
  fake_.drives['N'].kind = win32::kDriveRemovable;
  fake_.answering['N'] = FakeAnswering::AtOnce;
  calls_.Listed(Letters("CN"));
  fake_.RunPosted();
  g_handed.clear();
  fake_.workerCalls.clear();
  EXPECT_TRUE(calls_.Answer('N', VolumeCall::Kind, calls_.DeadlineIn(kVolumeWaitMs)));
  fake_.ReleaseSetAsideCall('N');
  fake_.RunPosted();
  EXPECT_EQ(g_handed, (std::vector<std::string>{"N Kind 2"}));
  EXPECT_EQ(fake_.workerCalls, (std::vector<std::string>{"N Kind"}));
}

TEST_F(VolumeCallsTest, ADriveSlowBeforeItLeftIsWaitedForAgainAsANewVolume) {
  calls_.Listed(Letters("CN"));
  Hold('N');
  EXPECT_FALSE(calls_.Answer('N', VolumeCall::Space, calls_.DeadlineIn(kVolumeWaitMs)));
  fake_.clock += 5000;
  Release('N');  // late: N counts as slow and is not waited for
  fake_.answerWaits.clear();
  calls_.Answer('N', VolumeCall::Space, calls_.DeadlineIn(kVolumeWaitMs));
  ASSERT_EQ(fake_.answerWaits, (std::vector<std::pair<char, unsigned>>{}));

  calls_.Listed(Letters("C"));
  calls_.Listed(Letters("CN"));
  calls_.Answer('N', VolumeCall::Space, calls_.DeadlineIn(kVolumeWaitMs));
  EXPECT_EQ(fake_.answerWaits, (std::vector<std::pair<char, unsigned>>{{'N', kVolumeWaitMs}}));
}

// A call made for a letter before it was listed (the current drive, asked
// while the drive list failed) is not one for the volume listed now.
TEST_F(VolumeCallsTest, ALetterThatJoinsWhileItsCallIsUnderWayStartsAfresh) {
  Hold('C');
  calls_.Ask('C', VolumeCall::Space);
  calls_.Listed(Letters("CN"));
  EXPECT_EQ(fake_.SetAsideCallsHeld('C'), 1);
  EXPECT_FALSE(calls_.Busy('C'));
  calls_.Listed(Letters("CN"));  // the same set again changes nothing
  EXPECT_EQ(fake_.SetAsideCallsHeld('C'), 1);
}

// Never a call on the calling thread: without a worker (none can be made, or
// two set-aside calls of the letter still hang) the drive is not asked now,
// and AskAgain asks it once a worker can be had.
TEST_F(VolumeCallsTest, ACallThatFindsNoWorkerIsNotMadeHereAndIsAskedAgainLater) {
  fake_.answering['C'] = FakeAnswering::NoWorker;
  EXPECT_FALSE(calls_.Answer('C', VolumeCall::Space, calls_.DeadlineIn(kVolumeWaitMs)));
  calls_.Ask('C', VolumeCall::Kind);
  EXPECT_TRUE(fake_.driveCalls.empty()) << fake_.driveCalls.front();
  EXPECT_FALSE(calls_.Busy('C'));
  calls_.AskAgain();
  EXPECT_TRUE(g_handed.empty());

  fake_.answering['C'] = FakeAnswering::AtOnce;
  calls_.AskAgain();
  fake_.RunPosted();
  EXPECT_EQ(g_handed, (std::vector<std::string>{"C Space", "C Kind 3"}));
  calls_.AskAgain();
  fake_.RunPosted();
  EXPECT_EQ(g_handed.size(), 2u) << "asked again though answered";

  // Two volumes of N gone with their calls hanging: the third waits for one of them.
  Hold('N');
  for (int volume = 0; volume < FakePlatform::kMostHangingSetAside; ++volume) {
    calls_.Listed(Letters("CN"));
    calls_.Ask('N', VolumeCall::Kind);
    calls_.Listed(Letters("C"));
  }
  calls_.Listed(Letters("CN"));
  fake_.answering['N'] = FakeAnswering::AtOnce;
  fake_.workerCalls.clear();
  calls_.Ask('N', VolumeCall::Kind);
  calls_.AskAgain();
  EXPECT_TRUE(fake_.workerCalls.empty());
  fake_.ReleaseSetAsideCall('N');
  fake_.RunPosted();
  calls_.AskAgain();
  fake_.RunPosted();
  EXPECT_EQ(fake_.workerCalls, (std::vector<std::string>{"N Kind"}));
  EXPECT_EQ(g_handed.back(), "N Kind 4");
}

// The answer of a space call goes to the space sink, also when a kind call
// wanted meanwhile starts as it comes.
TEST_F(VolumeCallsTest, EachAnswerGoesToTheSinkOfItsOwnKind) {
  Hold('N');
  calls_.Ask('N', VolumeCall::Space);
  calls_.Ask('N', VolumeCall::Kind);
  calls_.Ask('N', VolumeCall::Label);
  Release('N');
  Release('N');
  Release('N');
  EXPECT_EQ(g_handed, (std::vector<std::string>{"N Space", "N Kind 4", "N Label"}));
}

TEST_F(VolumeCallsTest, OnceTheGateIsClosedNoAnswerIsHandedOnAndNoWaitingCallStarts) {
  Hold('N');
  calls_.Ask('N', VolumeCall::Space);
  calls_.Ask('N', VolumeCall::Kind);
  calls_.Close();
  fake_.workerCalls.clear();
  Release('N');
  fake_.answering['C'] = FakeAnswering::AtOnce;
  calls_.Ask('C', VolumeCall::Space);
  fake_.RunPosted();
  EXPECT_TRUE(g_handed.empty());
  EXPECT_FALSE(calls_.Busy('N'));
  EXPECT_EQ(fake_.workerCalls, (std::vector<std::string>{"C Space"})) << "N's kind call started";
}

}  // namespace
