/*
 * Turns a drive text into a drive letter, and a disk-space answer into kibibytes. It uses the byte
 * counts when the system answered them, and the cluster counts when that call was unavailable.
 */
#include "monitor/disk_query.h"

#include <limits>

#include "controls/drive_list.h"
#include "platform/current_drive.h"

char DriveLetterOf(Text drive) {
  // A null text reads as '\0', which is not a letter, so it falls to the current drive.
  char first = drive != nullptr ? UpperAscii(drive[0]) : '\0';
  return first >= 'A' && first <= 'Z' ? first : CurrentDriveLetter();
}

std::int64_t KibibytesOfClusters(std::uint32_t sectorsPerCluster, std::uint32_t bytesPerSector,
                                 std::uint32_t clusters) {
  // The 96-bit product as a high and a low 64-bit half.
  std::uint64_t clusterBytes = static_cast<std::uint64_t>(sectorsPerCluster) * bytesPerSector;
  // clusterBytes is below 2^64, so each 32-bit half times clusters fits 64 bits. For example, 8
  // sectors × 512 bytes × 3 clusters gives low 12288 and high 0; rounded is 12800, and 12800 >> 10
  // = 12.
  std::uint64_t lowProduct = (clusterBytes & 0xFFFFFFFFu) * clusters;
  std::uint64_t highProduct = (clusterBytes >> 32) * clusters + (lowProduct >> 32);
  std::uint64_t low = (highProduct << 32) | (lowProduct & 0xFFFFFFFFu);
  std::uint64_t high = highProduct >> 32;
  // Add half of 1024, then shift by 10 across both halves.
  std::uint64_t rounded = low + 512;
  if (rounded < low) ++high;
  std::uint64_t kibibytes = (rounded >> 10) | (high << 54);
  // Bits of high from 10 up would be lost by the shift, so they mean the result does not fit.
  if ((high >> 10) != 0 || kibibytes > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return kQueryFailed;
  }
  return static_cast<std::int64_t>(kibibytes);
}

std::int64_t KibibytesOf(const VolumeAnswer& answer, DiskFigure figure) {
  switch (answer.outcome) {
    case DiskQueryOutcome::Answered:
      // Byte counts drop any remainder below 1024 instead of rounding it.
      return static_cast<std::int64_t>((figure == DiskFigure::Total ? answer.bytes.total : answer.bytes.freeToCaller) >>
                                       10);
    case DiskQueryOutcome::Failed:
      return kQueryFailed;
    case DiskQueryOutcome::Unavailable:
      break;
  }
  if (!answer.clustersAnswered) return kQueryFailed;
  const DiskClusters& clusters = answer.clusters;
  return KibibytesOfClusters(clusters.sectorsPerCluster, clusters.bytesPerSector,
                             figure == DiskFigure::Total ? clusters.totalClusters : clusters.freeClusters);
}
