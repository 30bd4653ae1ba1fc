// The drive workers' hand-over with real threads: on the standard library's
// locks (natively, also under ThreadSanitizer) and, in the Windows builds, on
// the system's own. The calls are the test's: each one of a held letter waits
// until the test releases it, so a test decides when an answer comes.
#include "platform/drive_workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>
#ifdef _WIN32
#include "platform/win32/win32_sync.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
// Long enough for a loaded machine or a race detector; a test that gets there has failed.
constexpr auto kPatience = std::chrono::seconds(20);
constexpr unsigned kLongWaitMs = 20000;

struct StdSync {
  class Lock {
   public:
    void Acquire() { mutex_.lock(); }
    void Release() { mutex_.unlock(); }
    std::mutex& Native() { return mutex_; }

   private:
    std::mutex mutex_;
  };

  class Condition {
   public:
    void Sleep(Lock& lock) {
      std::unique_lock<std::mutex> held(lock.Native(), std::adopt_lock);
      condition_.wait(held);
      held.release();
    }
    void SleepFor(Lock& lock, unsigned milliseconds) {
      std::unique_lock<std::mutex> held(lock.Native(), std::adopt_lock);
      condition_.wait_for(held, std::chrono::milliseconds(milliseconds));
      held.release();
    }
    void Wake() { condition_.notify_one(); }

   private:
    std::condition_variable condition_;
  };

  template <void (*Run)(void*)>
  static bool StartThread(void* argument) {
    std::thread(Run, argument).detach();
    return true;
  }

  static std::uint64_t Milliseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
  }
};

// What a test call found: which call it was.
struct Found {
  char letter = 0;
  VolumeCall call = VolumeCall::Space;
  int number = 0;      // the letter's calls made, this one included
  int generation = 0;  // the letter's volumes set aside when the call began
};

// The test's side of every call, announcement and thread. One for the
// process: threads parked by earlier tests stay parked and keep being counted.
class Recorder {
 public:
  // What one test holds, asks and hears starts afresh.
  void Reset() {
    std::lock_guard<std::mutex> held(mutex_);
    holding_.clear();
    released_.clear();
    releaseAtWait_ = {0, 0};
    for (int& made : made_) made = 0;
    for (int& generation : generation_) generation = 0;
    announcements_.clear();
    pauseArmed_ = dawdle_ = false;
  }
  // Calls of `letter` wait until released one by one (Release) or all (ReleaseAll).
  void Hold(char letter) {
    std::lock_guard<std::mutex> held(mutex_);
    holding_.insert(letter);
  }
  void Release(char letter, int number) {
    std::lock_guard<std::mutex> held(mutex_);
    released_.insert({letter, number});
    changed_.notify_all();
  }
  void ReleaseAll() {
    std::lock_guard<std::mutex> held(mutex_);
    holding_.clear();
    changed_.notify_all();
  }
  // The next wait for an answer, as it begins (the UI thread holds the lock), releases this call.
  void ReleaseAsTheWaitBegins(char letter, int number) {
    std::lock_guard<std::mutex> held(mutex_);
    releaseAtWait_ = {letter, number};
  }
  // The next set-aside of `letter` is counted before it happens.
  void VolumeGoes(char letter) {
    std::lock_guard<std::mutex> held(mutex_);
    ++generation_[Index(letter)];
  }

  bool CallBegins(char letter, int number) {
    std::unique_lock<std::mutex> held(mutex_);
    return changed_.wait_for(held, kPatience, [&] { return made_[Index(letter)] >= number; });
  }
  bool Announced(char letter, int times) {
    std::unique_lock<std::mutex> held(mutex_);
    return changed_.wait_for(held, kPatience, [&] { return Announcements(letter) >= times; });
  }
  int Announcements(char letter) const {
    int count = 0;
    for (char announced : announcements_) count += announced == letter ? 1 : 0;
    return count;
  }
  std::vector<char> AllAnnouncements() {
    std::lock_guard<std::mutex> held(mutex_);
    return announcements_;
  }
  // Nothing runs: every thread alive is parked.
  bool Quiet() {
    std::unique_lock<std::mutex> held(mutex_);
    return changed_.wait_for(held, kPatience, [&] { return static_cast<int>(parked_.size()) == alive_; });
  }
  int ThreadsAlive() {
    std::lock_guard<std::mutex> held(mutex_);
    return alive_;
  }
  int ThreadsStarted() {
    std::lock_guard<std::mutex> held(mutex_);
    return started_;
  }
  // The next time a worker takes its lock for the second time after its call
  // returned, it waits there until ResumeWorker.
  void PauseAtSecondHold() {
    std::lock_guard<std::mutex> held(mutex_);
    pauseArmed_ = true;
  }
  bool ThreadsParkedComeTo(int count) {
    std::unique_lock<std::mutex> held(mutex_);
    return changed_.wait_for(held, kPatience, [&] { return static_cast<int>(parked_.size()) >= count; });
  }
  // Calls answer after a moment of up to 200 µs, or at once.
  void Dawdle() {
    std::lock_guard<std::mutex> held(mutex_);
    dawdle_ = true;
  }
  void ResumeWorker() {
    std::lock_guard<std::mutex> held(mutex_);
    pauseArmed_ = false;
    changed_.notify_all();
  }

  // --- From the host ---
  void MakeCall(char letter, VolumeCall call, Found& found) {
    std::unique_lock<std::mutex> held(mutex_);
    int number = ++made_[Index(letter)];
    found.letter = letter;
    found.call = call;
    found.number = number;
    found.generation = generation_[Index(letter)];
    changed_.notify_all();
    changed_.wait(held, [&] { return holding_.count(letter) == 0 || released_.count({letter, number}) != 0; });
    if (dawdle_) {
      held.unlock();
      thread_local std::minstd_rand random(std::random_device{}());
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 400 / 2 * (random() % 2)));
    }
    t_holdsSinceReturn = 0;
  }
  void Announce(char letter) {
    std::lock_guard<std::mutex> held(mutex_);
    announcements_.push_back(letter);
    changed_.notify_all();
  }
  void WaitBegins() {
    std::lock_guard<std::mutex> held(mutex_);
    if (releaseAtWait_.first == 0) return;
    released_.insert(releaseAtWait_);
    releaseAtWait_ = {0, 0};
    changed_.notify_all();
  }
  void BeforeAcquire() {
    if (t_holdsSinceReturn < 0 || ++t_holdsSinceReturn != 2) return;
    std::unique_lock<std::mutex> held(mutex_);
    if (!pauseArmed_) return;
    changed_.wait_for(held, kPatience, [&] { return !pauseArmed_; });
  }
  // A thread parks on `condition`, or wakes there; woken by another thread, it
  // counts as running from the moment it is woken.
  void Parks(const void* condition) {
    t_holdsSinceReturn = -1;
    std::lock_guard<std::mutex> held(mutex_);
    parked_.insert(condition);
    changed_.notify_all();
  }
  void Wakes(const void* condition) {
    std::lock_guard<std::mutex> held(mutex_);
    parked_.erase(condition);
  }
  void ThreadStarts() {
    std::lock_guard<std::mutex> held(mutex_);
    ++alive_;
    ++started_;
  }
  void ThreadEnds() {
    std::lock_guard<std::mutex> held(mutex_);
    --alive_;
    changed_.notify_all();
  }

 private:
  static int Index(char letter) { return letter >= 'A' && letter <= 'Z' ? letter - 'A' : 26; }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<char> holding_;
  std::set<std::pair<char, int>> released_;
  std::pair<char, int> releaseAtWait_{0, 0};
  int made_[27] = {};
  int generation_[27] = {};
  std::vector<char> announcements_;
  int alive_ = 0, started_ = 0;
  std::set<const void*> parked_;  // the conditions threads park on now
  bool pauseArmed_ = false, dawdle_ = false;
  // The calling worker's: its lock holds since its call returned, or -1.
  static thread_local int t_holdsSinceReturn;
};
thread_local int Recorder::t_holdsSinceReturn = -1;

Recorder& TheRecorder() {
  static auto* recorder = new Recorder;  // parked threads use it until the process ends
  return *recorder;
}

// The workers' host for a test: the synchronisation under test, the test's
// calls, and a look at each lock taken, each park and each thread.
template <class Sync>
struct TestHost {
  using Found = ::Found;

  class Lock : public Sync::Lock {
   public:
    void Acquire() {
      TheRecorder().BeforeAcquire();
      Sync::Lock::Acquire();
    }
  };

  class Condition : public Sync::Condition {
   public:
    void Sleep(Lock& lock) {
      TheRecorder().Parks(this);
      Sync::Condition::Sleep(lock);
      TheRecorder().Wakes(this);
    }
    void Wake() {
      TheRecorder().Wakes(this);
      Sync::Condition::Wake();
    }
  };

  template <void (*Run)(void*)>
  static bool StartThread(void* argument) {
    TheRecorder().ThreadStarts();
    return Sync::template StartThread<&Counted<Run>>(argument);
  }
  template <void (*Run)(void*)>
  static void Counted(void* argument) {
    Run(argument);
    TheRecorder().ThreadEnds();
  }

  // A wait for an answer asks the clock first as it begins, the lock held.
  static std::uint64_t Milliseconds() {
    TheRecorder().WaitBegins();
    return Sync::Milliseconds();
  }
  static void Call(char letter, VolumeCall call, Found& found) { TheRecorder().MakeCall(letter, call, found); }
  static void Announce(char letter) { TheRecorder().Announce(letter); }
};

template <class Sync>
class DriveWorkersTest : public ::testing::Test {
 protected:
  using Workers = DriveWorkers<TestHost<Sync>>;
  static constexpr int kMostParked = Workers::kMostParked;

  DriveWorkersTest() : recorder_(TheRecorder()), workers_(new Workers(TestHost<Sync>{})) {
    recorder_.Reset();
    parkedBefore_ = recorder_.ThreadsAlive();
  }
  ~DriveWorkersTest() override {
    // Every call answers and every thread parks or ends; parked threads wait
    // for good, so they and their workers stay for the process.
    recorder_.ReleaseAll();
    EXPECT_TRUE(recorder_.Quiet());
    Kept().push_back(workers_);
  }

  // Takes an answer, waiting up to `milliseconds`.
  bool Take(char letter, Found& found, unsigned milliseconds) {
    VolumeCall call = VolumeCall::Space;
    bool taken = workers_->Take(letter, call, found, milliseconds);
    EXPECT_TRUE(!taken || call == found.call) << "the call handed back is not the one made";
    return taken;
  }
  // Threads of this test alive now.
  int Threads() { return recorder_.ThreadsAlive() - parkedBefore_; }

  static std::vector<Workers*>& Kept() {
    static auto* kept = new std::vector<Workers*>;
    return *kept;
  }

  Recorder& recorder_;
  Workers* workers_;
  int parkedBefore_ = 0;
};

using Syncs = ::testing::Types<StdSync
#ifdef _WIN32
                               ,
                               Win32Sync
#endif
                               >;
struct SyncNames {
  template <class Sync>
  static std::string GetName(int) {
    return std::is_same<Sync, StdSync>::value ? "StdSync" : "Win32Sync";
  }
};
TYPED_TEST_SUITE(DriveWorkersTest, Syncs, SyncNames);

TYPED_TEST(DriveWorkersTest, AnAnswerThatComesWhileTheUiThreadWaitsIsHandedOverAndNeverAnnounced) {
  this->recorder_.Hold('C');
  ASSERT_TRUE(this->workers_->Start('C', VolumeCall::Label));
  ASSERT_TRUE(this->recorder_.CallBegins('C', 1));
  this->recorder_.ReleaseAsTheWaitBegins('C', 1);
  Found found;
  ASSERT_TRUE(this->Take('C', found, kLongWaitMs));
  EXPECT_EQ(found.letter, 'C');
  EXPECT_EQ(found.call, VolumeCall::Label);
  EXPECT_EQ(found.number, 1);
  EXPECT_FALSE(this->Take('C', found, 0)) << "one answer taken twice";
  // The drive is free again: its next call starts.
  ASSERT_TRUE(this->workers_->Start('C', VolumeCall::Space));
  this->recorder_.ReleaseAsTheWaitBegins('C', 2);
  ASSERT_TRUE(this->Take('C', found, kLongWaitMs));
  EXPECT_EQ(found.number, 2);
  ASSERT_TRUE(this->recorder_.Quiet());
  EXPECT_EQ(this->recorder_.AllAnnouncements(), std::vector<char>{}) << "answers waited for were announced too";
}

TYPED_TEST(DriveWorkersTest, AnAnswerLaterThanTheWaitIsAnnouncedOnceAndTakenOnce) {
  this->recorder_.Hold('S');
  ASSERT_TRUE(this->workers_->Start('S', VolumeCall::Space));
  ASSERT_TRUE(this->recorder_.CallBegins('S', 1));
  // A bound the wait keeps: were it waited for until it came, the call would
  // answer in the middle of this wait.
  std::thread late([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    this->recorder_.Release('S', 1);
  });
  Found found;
  EXPECT_FALSE(this->Take('S', found, 40)) << "the wait outlasted its bound";
  EXPECT_FALSE(this->workers_->Start('S', VolumeCall::Kind)) << "a second call while the first hangs";
  late.join();
  ASSERT_TRUE(this->recorder_.Announced('S', 1));
  ASSERT_TRUE(this->Take('S', found, 0));
  EXPECT_EQ(found.number, 1);
  EXPECT_EQ(found.call, VolumeCall::Space);
  EXPECT_FALSE(this->Take('S', found, 0));
  ASSERT_TRUE(this->recorder_.Quiet());
  EXPECT_EQ(this->recorder_.AllAnnouncements(), std::vector<char>{'S'});
}

TYPED_TEST(DriveWorkersTest, ADriveThatHangsDelaysNoOtherDrive) {
  this->recorder_.Hold('S');
  ASSERT_TRUE(this->workers_->Start('S', VolumeCall::Space));
  ASSERT_TRUE(this->recorder_.CallBegins('S', 1));
  for (char letter : {'C', 'D', 'E'}) {
    ASSERT_TRUE(this->workers_->Start(letter, VolumeCall::Kind)) << letter;
    Found found;
    EXPECT_TRUE(this->Take(letter, found, kLongWaitMs)) << letter << " waited behind S:";
  }
  Found found;
  EXPECT_FALSE(this->Take('S', found, 0));
}

TYPED_TEST(DriveWorkersTest, ASetAsideCallsAnswerIsDroppedAndTheLettersNextVolumeIsAskedAtOnce) {
  this->recorder_.Hold('S');
  ASSERT_TRUE(this->workers_->Start('S', VolumeCall::Kind));
  ASSERT_TRUE(this->recorder_.CallBegins('S', 1));
  this->recorder_.VolumeGoes('S');
  this->workers_->SetAside('S');
  Found found;
  EXPECT_FALSE(this->Take('S', found, 0));
  // The new volume is asked while the old one's call still hangs.
  ASSERT_TRUE(this->workers_->Start('S', VolumeCall::Kind));
  ASSERT_TRUE(this->recorder_.CallBegins('S', 2));
  this->recorder_.Release('S', 1);  // the old volume answers first: dropped
  ASSERT_TRUE(this->recorder_.ThreadsParkedComeTo(this->parkedBefore_ + 1));
  EXPECT_FALSE(this->Take('S', found, 0)) << "the old volume's answer was handed out";
  EXPECT_EQ(this->recorder_.AllAnnouncements(), std::vector<char>{}) << "the old volume's answer was announced";
  this->recorder_.ReleaseAsTheWaitBegins('S', 2);
  ASSERT_TRUE(this->Take('S', found, kLongWaitMs));
  EXPECT_EQ(found.number, 2);
  EXPECT_EQ(found.generation, 1);

  // An answer that came but was not taken goes with its volume too.
  ASSERT_TRUE(this->workers_->Start('S', VolumeCall::Space));
  this->recorder_.Release('S', 3);
  ASSERT_TRUE(this->recorder_.Announced('S', 1));
  this->recorder_.VolumeGoes('S');
  this->workers_->SetAside('S');
  EXPECT_FALSE(this->Take('S', found, 0)) << "an answer of a volume that went";
  ASSERT_TRUE(this->recorder_.Quiet());
  EXPECT_EQ(this->recorder_.AllAnnouncements(), std::vector<char>{'S'}) << "only the third call's answer";
}

TYPED_TEST(DriveWorkersTest, ALetterWithTwoSetAsideCallsHangingIsNotAskedAgainUntilOneReturns) {
  this->recorder_.Hold('S');
  for (int number = 1; number <= 2; ++number) {
    ASSERT_TRUE(this->workers_->Start('S', VolumeCall::Space)) << number;
    ASSERT_TRUE(this->recorder_.CallBegins('S', number));
    this->workers_->SetAside('S');
  }
  EXPECT_FALSE(this->workers_->Start('S', VolumeCall::Space)) << "a third call hanging on one letter";
  EXPECT_EQ(this->Threads(), 2);
  ASSERT_TRUE(this->workers_->Start('C', VolumeCall::Space)) << "another letter is asked as ever";
  Found found;
  EXPECT_TRUE(this->Take('C', found, kLongWaitMs));

  this->recorder_.Release('S', 1);
  auto until = Clock::now() + kPatience;
  bool started = false;
  while (!started && Clock::now() < until) {
    started = this->workers_->Start('S', VolumeCall::Space);
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(started) << "the letter stayed barred after a set-aside call returned";
  ASSERT_TRUE(this->recorder_.CallBegins('S', 3));
  EXPECT_FALSE(this->Take('S', found, 0));
  this->recorder_.Release('S', 3);
  ASSERT_TRUE(this->Take('S', found, kLongWaitMs));
  EXPECT_EQ(found.number, 3);
}

TYPED_TEST(DriveWorkersTest, ThreadsFollowTheCallsUnderWayNotTheDrives) {
  std::string letters;
  for (char letter = 'A'; letter <= 'Z'; ++letter) letters += letter;
  for (char letter : letters) this->recorder_.Hold(letter);
  for (char letter : letters) ASSERT_TRUE(this->workers_->Start(letter, VolumeCall::Kind));
  for (char letter : letters) ASSERT_TRUE(this->recorder_.CallBegins(letter, 1));
  EXPECT_EQ(this->Threads(), 26) << "every drive that hangs keeps a thread of its own";
  this->recorder_.ReleaseAll();
  Found found;
  for (char letter : letters) {
    ASSERT_TRUE(this->recorder_.Announced(letter, 1));
    ASSERT_TRUE(this->Take(letter, found, 0));
  }
  ASSERT_TRUE(this->recorder_.Quiet());
  EXPECT_LE(this->Threads(), this->kMostParked) << "threads stayed after their calls";

  // Calls one after another take parked threads: none is made for them.
  const int started = this->recorder_.ThreadsStarted();
  for (int round = 0; round < 3; ++round) {
    for (char letter : letters) {
      ASSERT_TRUE(this->workers_->Start(letter, VolumeCall::Space));
      ASSERT_TRUE(this->Take(letter, found, kLongWaitMs));
    }
  }
  EXPECT_EQ(this->recorder_.ThreadsStarted(), started) << "a new thread for a call while one was parked";
}

// The interleaving where the two could part: the UI thread's wait ends just
// after the answer is in place, before the worker could take its lock again.
TEST(DriveWorkersHandOver, TheAnswerAndItsAnnouncementAreDecidedTogether) {
  Recorder& recorder = TheRecorder();
  recorder.Reset();
  auto* workers = new DriveWorkers<TestHost<StdSync>>(TestHost<StdSync>{});
  recorder.Hold('C');
  ASSERT_TRUE(workers->Start('C', VolumeCall::Space));
  ASSERT_TRUE(recorder.CallBegins('C', 1));
  recorder.PauseAtSecondHold();
  recorder.ReleaseAsTheWaitBegins('C', 1);
  VolumeCall call = VolumeCall::Kind;
  Found found;
  EXPECT_TRUE(workers->Take('C', call, found, 300));
  recorder.ResumeWorker();
  ASSERT_TRUE(recorder.Quiet());
  EXPECT_EQ(recorder.AllAnnouncements(), std::vector<char>{})
      << "an answer the UI thread took as it waited was announced as well";
  static auto* kept = new std::vector<void*>;
  kept->push_back(workers);
}

// Many calls on a few letters, answering after a moment or at once, asked,
// waited for, taken and set aside in any order: each answer taken is of a
// call made for the volume the letter names now, and is taken once.
TYPED_TEST(DriveWorkersTest, ManyCallsInAnyOrderHandOverOnlyTheLettersOwnAnswers) {
  const char letters[] = {'C', 'D', 'S', 'T'};
  std::mt19937 random(20261213);
  int generation[4] = {};
  bool underWay[4] = {};
  std::set<std::pair<char, int>> taken;
  this->recorder_.Dawdle();
  for (int step = 0; step < 3000; ++step) {
    const int i = static_cast<int>(random() % 4);
    const char letter = letters[i];
    Found found;
    switch (random() % 8) {
      case 0:
        this->recorder_.VolumeGoes(letter);
        ++generation[i];
        this->workers_->SetAside(letter);
        underWay[i] = false;
        break;
      case 1:
      case 2:
      case 3:
        if (!underWay[i]) underWay[i] = this->workers_->Start(letter, static_cast<VolumeCall>(random() % 3));
        break;
      default:
        if (this->Take(letter, found, static_cast<unsigned>(random() % 3))) {
          EXPECT_TRUE(underWay[i]);
          EXPECT_EQ(found.letter, letter);
          EXPECT_GE(found.generation, generation[i]) << "an answer of a volume set aside";
          EXPECT_TRUE(taken.insert({letter, found.number}).second) << "one answer taken twice";
          underWay[i] = false;
        }
        break;
    }
  }
  ASSERT_TRUE(this->recorder_.Quiet());
  EXPECT_LE(this->Threads(), this->kMostParked);
}

}  // namespace
