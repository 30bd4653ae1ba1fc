// The program's own logic: the monitoring tick, the monitoring toggle and the
// read-outs following the chosen drive, over what the drives' workers answer.
#pragma once

#include <cstdint>

#include "monitor/text.h"

// Refreshes the removable-disk indicator and the chosen partition's total and
// free space. Bound to the timer's periodic event.
void MonitorTick();
// Stops or restarts monitoring; the button's caption names the next action.
void ToggleMonitoring();
// The all-partitions selector chose another drive: the read-outs follow at
// once and never show another drive's figures. Bound to its selection event.
void FollowChosenDrive();
// The program's start step: the monitor takes the disk-space answers.
void StartMonitor();

// "<kibibytes>KB（<gibibytes><closing>", or "0KB(0GB)" for a failed query.
Text SizeReadOut(std::int64_t kibibytes, Text closing);

constexpr std::int32_t kMonitoringPeriod = 1000;
