/*
 * Tests the disk-space query: how a drive text becomes a letter, how the working directory gives
 * the current drive, and how the two platform paths turn their figures into kibibytes. The
 * extended path reports byte counts and the cluster path reports sector and cluster counts. Each
 * test sets up the fixture's fake_ with drives and flags, then reads figures through Space, which
 * makes one volume call the way a worker does. A result of -1 means the query failed.
 */
#include "monitor/disk_query.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "platform/current_drive.h"
#include "platform/volume_calls.h"
#include "test_support.h"

namespace {

constexpr std::uint64_t kKiB = 1024;
// 2^40 bytes, so 2 * kTiB - kKiB is the largest byte count whose kibibyte count still fits in 31
// bits.
constexpr std::uint64_t kTiB = kKiB * kKiB * kKiB * kKiB;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFFu;

// Sets only the extended-query figures, so drives built here are meant for the path where
// extendedQueryAvailable stays on.
FakeDrive DriveOfBytes(std::uint64_t total, std::uint64_t freeToCaller, std::uint64_t totalFree) {
  FakeDrive drive;
  drive.bytes.total = total;
  drive.bytes.freeToCaller = freeToCaller;
  drive.bytes.totalFree = totalFree;
  return drive;
}

// Sets only the cluster figures, for tests that turn extendedQueryAvailable off.
FakeDrive DriveOfClusters(std::uint32_t sectorsPerCluster, std::uint32_t bytesPerSector, std::uint32_t total,
                          std::uint32_t free) {
  FakeDrive drive;
  drive.clusters.sectorsPerCluster = sectorsPerCluster;
  drive.clusters.bytesPerSector = bytesPerSector;
  drive.clusters.totalClusters = total;
  drive.clusters.freeClusters = free;
  return drive;
}

// Building a std::string from a null pointer is undefined, so null is spelled out before it
// reaches SCOPED_TRACE.
std::string Shown(Text text) { return text == nullptr ? "(null)" : text; }

class DiskQueryTest : public ShellTest {
 protected:
  // A figure of the drive a text names, from one disk-space call as a worker makes it.
  std::int64_t Space(Text drive, DiskFigure figure) {
    return KibibytesOf(MakeVolumeCall(fake_, DriveLetterOf(drive), VolumeCall::Space), figure);
  }
  std::int64_t Total(Text drive) { return Space(drive, DiskFigure::Total); }
  std::int64_t Free(Text drive) { return Space(drive, DiskFigure::Free); }
};

// Only a first byte in A–Z or a–z names a drive, and it is upper-cased. Null, empty, a leading
// blank, a digit, a non-ASCII byte and the ASCII neighbours of the letters fall back to the
// current drive, D from the working directory. Q is a letter with no drive, so it keeps its letter
// but its query gives -1.
TEST_F(DiskQueryTest, OnlyALeadingAsciiLetterNamesADrive) {
  fake_.workingDirectory = L"D:\\work";
  fake_.AddDrive('C', DriveOfBytes(100 * kKiB, 10 * kKiB, 0));
  fake_.AddDrive('D', DriveOfBytes(200 * kKiB, 20 * kKiB, 0));
  fake_.AddDrive('Z', DriveOfBytes(300 * kKiB, 30 * kKiB, 0));
  struct Case {
    Text drive;
    char letter;
  } cases[] = {
      {nullptr, 'D'}, {"", 'D'},           {"c", 'C'},   {"C", 'C'},         {"C:", 'C'},
      {"c:", 'C'},    {"C:\\path\\x", 'C'}, {"z", 'Z'},   {"d:\\data", 'D'},  {"1", 'D'},
      {" C", 'D'},    {"\xCD\xA3", 'D'},   {"@", 'D'},   {"[", 'D'},         {"`", 'D'},
      {"{", 'D'},     {"Q", 'Q'},
  };
  // Expected totals in KiB: 100 * kKiB bytes reads as 100. Each drive's caller-free bytes are a
  // tenth of its total, which is why free is expected as total / 10.
  const std::map<char, std::int64_t> totals = {{'C', 100}, {'D', 200}, {'Z', 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.drive));
    EXPECT_EQ(DriveLetterOf(c.drive), c.letter);
    std::int64_t total = totals.count(c.letter) != 0 ? totals.at(c.letter) : -1;
    EXPECT_EQ(Total(c.drive), total);
    EXPECT_EQ(Free(c.drive), total == -1 ? -1 : total / 10);
  }
}

// Only a working directory that begins with a letter and a colon yields a drive. A UNC path, a
// bare letter or a failed call gives '@', which no drive uses, so both figures come back -1.
TEST_F(DiskQueryTest, WithoutADriveInTheWorkingDirectoryTheCurrentDriveIsAtSignAndItsQueryFails) {
  fake_.AddDrive('C', DriveOfBytes(100 * kKiB, 10 * kKiB, 0));
  struct Case {
    const wchar_t* directory;
    bool callFails;
    char letter;
  } cases[] = {
      {L"C:\\Program Files\\Disk", false, 'C'},
      {L"c:\\", false, 'C'},
      {L"\\\\server\\share\\Disk", false, '@'},
      {L"C", false, '@'},
      {L"C:\\", true, '@'},
  };
  for (const Case& c : cases) {
    fake_.workingDirectory = c.directory;
    fake_.workingDirectoryFails = c.callFails;
    SCOPED_TRACE(testing::Message() << c.letter << (c.callFails ? " (call fails)" : ""));
    EXPECT_EQ(CurrentDriveLetter(), c.letter);
    EXPECT_EQ(DriveLetterOf(""), c.letter);
    EXPECT_EQ(Total(""), c.letter == 'C' ? 100 : -1);
    EXPECT_EQ(Free(""), c.letter == 'C' ? 10 : -1);
  }
}

// The extended path truncates bytes / 1024: 1535 bytes is 1.499 KiB and gives 1. Results past 32
// bits are kept whole in int64, and the largest uint64 becomes (2^64 - 1) >> 10 = 2^54 - 1.
TEST_F(DiskQueryTest, ExtendedQueryGivesTheTrueKibibyteCountCutDown) {
  struct Case {
    std::uint64_t bytes;
    std::int64_t kibibytes;
  } cases[] = {
      {0, 0},
      {1023, 0},
      {1535, 1},
      {500000000000, 488281250},
      {2 * kTiB - kKiB, 2147483647},
      {2 * kTiB, 2147483648},
      {3000000000000, 2929687500},
      {4 * kTiB - kKiB, 4294967295},
      {4 * kTiB, 4294967296},
      {5 * kTiB, 5368709120},
      {8000000000000, 7812500000},
      {std::numeric_limits<std::uint64_t>::max(), (std::int64_t{1} << 54) - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    fake_.AddDrive('C', DriveOfBytes(c.bytes, c.bytes, 0));
    EXPECT_EQ(Total("C"), c.kibibytes);
    EXPECT_EQ(Free("C"), c.kibibytes);
  }
}

// Free follows freeToCaller (100 KiB), not totalFree (200 KiB). On the cluster path, 2 sectors of
// 512 bytes make one KiB per cluster, so clusters read straight as KiB.
TEST_F(DiskQueryTest, TotalIsTheVolumeSizeAndFreeIsWhatTheCallerMayUse) {
  fake_.AddDrive('C', DriveOfBytes(300 * kKiB, 100 * kKiB, 200 * kKiB));
  fake_.AddDrive('D', DriveOfClusters(2, 512, 3000, 1000));
  EXPECT_EQ(Total("C"), 300);
  EXPECT_EQ(Free("C"), 100);
  fake_.extendedQueryAvailable = false;
  EXPECT_EQ(Total("D"), 3000);
  EXPECT_EQ(Free("D"), 1000);
}

// Bytes are sectorsPerCluster * bytesPerSector * clusters, rounded half up to KiB. For example, 1
// * 511 * 1 is 0.499 KiB and gives 0. The last case, 128 * 512 * (2^32 - 1), is 64 * 4294967295 =
// 274877906880 KiB.
TEST_F(DiskQueryTest, ClusterQueryRoundsToTheNearestKibibyteIn64Bits) {
  fake_.extendedQueryAvailable = false;
  struct Case {
    std::uint32_t sectorsPerCluster;
    std::uint32_t bytesPerSector;
    std::uint32_t clusters;
    std::int64_t kibibytes;
  } cases[] = {
      {1, 512, 3, 2},  // 1.5 rounds away from zero
      {1, 512, 1, 1},
      {1, 511, 1, 0},
      {1, 1023, 1, 1},  // the extended query would cut this down to 0
      {1, 1535, 1, 1},
      {1, 1536, 1, 2},
      {65536, 65536, 1, 4194304},  // the cluster size alone exceeds 32 bits
      {4, 512, 244140625, 488281250},
      {2, 512, 2147483647, 2147483647},
      {8, 512, 536870912, 2147483648},
      {8, 512, 732421875, 2929687500},
      {2, 512, kAllOnes, 4294967295},
      {8, 512, 1073741824, 4294967296},
      {8, 512, 1342177280, 5368709120},
      {64, 512, 244140625, 7812500000},
      {128, 512, kAllOnes, 274877906880},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sectorsPerCluster << " x " << c.bytesPerSector << " x " << c.clusters);
    fake_.AddDrive('C', DriveOfClusters(c.sectorsPerCluster, c.bytesPerSector, c.clusters, c.clusters));
    EXPECT_EQ(Total("C"), c.kibibytes);
    EXPECT_EQ(Free("C"), c.kibibytes);
  }
}

// A zero factor gives 0, not a failure. The product is carried wider than 64 bits: kAllOnes^2
// bytes is 2^64 - 2^33 + 1, which gives 2^54 - 2^23 = 18014398501093376 KiB. Results come back
// exact up to the int64 maximum, and only a rounded result of 2^63 KiB or more gives -1.
TEST_F(DiskQueryTest, ClusterProductsBeyond64BitsFailInsteadOfWrapping) {
  struct Case {
    std::uint32_t sectorsPerCluster;
    std::uint32_t bytesPerSector;
    std::uint32_t clusters;
    std::int64_t kibibytes;
  } cases[] = {
      {0, 512, 100, 0},
      {1, 0, 100, 0},
      {1, 512, 0, 0},
      {kAllOnes, kAllOnes, 1, 18014398501093376},
      {42007935, 65537, 6700417, std::int64_t{1} << 54},  // 2^64 - 1 bytes: the rounding carries past 64 bits
      {2449472368, 5935168, 649657, std::numeric_limits<std::int64_t>::max()},  // exactly 1024 x (2^63 - 1)
      {2688507840, 524296, 6700417, -1},  // 2^73 - 512 bytes rounds up to 2^63 KiB
      {2147483648u, 2147483648u, 2048, -1},  // exactly 2^63 KiB
      {kAllOnes, kAllOnes, kAllOnes, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sectorsPerCluster << " x " << c.bytesPerSector << " x " << c.clusters);
    EXPECT_EQ(KibibytesOfClusters(c.sectorsPerCluster, c.bytesPerSector, c.clusters), c.kibibytes);
  }
}

// A drive without a medium (E) and a drive that does not exist (Q) both give -1 on either path,
// and neither raises an error box.
TEST_F(DiskQueryTest, MissingDriveOrMediumFailsOnBothPaths) {
  FakeDrive empty = DriveOfBytes(100 * kKiB, 10 * kKiB, 0);
  // Cluster figures are added too, so a -1 on the cluster path comes from the missing medium and
  // not from absent figures.
  empty.clusters = DriveOfClusters(1, 1024, 100, 10).clusters;
  empty.hasMedium = false;
  fake_.AddDrive('E', empty);
  for (bool extended : {true, false}) {
    fake_.extendedQueryAvailable = extended;
    for (Text drive : {"E", "Q"}) {
      SCOPED_TRACE(testing::Message() << drive << (extended ? " extended" : " clusters"));
      int queries = fake_.diskQueries;
      EXPECT_EQ(Total(drive), -1);
      EXPECT_EQ(Free(drive), -1);
      EXPECT_EQ(fake_.diskQueries - queries, 2);  // one query per call, no retry
    }
  }
  EXPECT_TRUE(fake_.errorBoxes.empty());
}

}  // namespace
