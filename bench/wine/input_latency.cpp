// How long the program's window takes to answer while a drive is slow: starts
// the program, waits for its first read-outs, chooses drive LETTER in its
// drive list as a user's confirmed choice arrives (the selection and
// CBN_SELENDOK), then pings the window from here every 100 ms for SECONDS,
// each ping waiting for its answer, and prints the median, the 99th
// percentile and the longest answer, and how often it took over 100 ms.
//
//   input_latency.exe PROGRAM_EXE SECONDS LETTER
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clock.h"
#include "process_window.h"

namespace {

constexpr int kAllDrivesId = 140;
constexpr int kTotalReadOutId = 170;
const wchar_t kDetecting[] = L"\x68C0\x6D4B\x4E2Ding";  // 检测中ing

std::wstring TextOf(HWND window) {
  wchar_t text[256] = L"";
  GetWindowTextW(window, text, 256);  // answered without the program under Wine
  return text;
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  std::size_t at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);  // plain \n line ends on the Linux side
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 4) {
    std::fprintf(stderr, "usage: input_latency.exe PROGRAM_EXE SECONDS LETTER\n");
    return 2;
  }
  std::wstring exe = arguments[1];
  double seconds = _wtof(arguments[2]);
  wchar_t letter = arguments[3][0];

  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start %ls\n", exe.c_str());
    return 1;
  }
  HWND window = nullptr;
  for (int waited = 0; waited < 120000 && window == nullptr; waited += 20) {
    window = VisibleWindowOf(process.dwProcessId, kAllDrivesId);
    Sleep(20);
  }
  if (window == nullptr) {
    std::fprintf(stderr, "the program's window did not show\n");
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  HWND total = GetDlgItem(window, kTotalReadOutId);
  for (int waited = 0; waited < 60000 && TextOf(total) == kDetecting; waited += 20) Sleep(20);

  // The user's choice of the drive: its item selected and confirmed.
  HWND selector = GetDlgItem(window, kAllDrivesId);
  LRESULT items = SendMessageW(selector, CB_GETCOUNT, 0, 0);
  int index = -1;
  for (LRESULT i = 0; i < items; ++i) {
    if (SendMessageW(selector, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == letter) index = static_cast<int>(i);
  }
  if (index < 0) {
    std::fprintf(stderr, "drive %lc: is not listed\n", letter);
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  PostMessageW(selector, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(kAllDrivesId, CBN_SELENDOK), reinterpret_cast<LPARAM>(selector));

  std::vector<double> latencies;
  double start = Seconds();
  double next = start;
  while (Seconds() - start < seconds) {
    double sent = Seconds();
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &result);
    latencies.push_back((Seconds() - sent) * 1000);
    next += 0.1;
    double now = Seconds();
    if (next > now)
      Sleep(static_cast<DWORD>((next - now) * 1000));
    else
      next = now;
  }
  std::size_t over =
      static_cast<std::size_t>(std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms > 100; }));
  std::printf("  pings %4zu   median %8.2f ms   p99 %9.2f ms   max %9.2f ms   over 100 ms: %zu\n", latencies.size(),
              Percentile(latencies, 0.5), Percentile(latencies, 0.99),
              *std::max_element(latencies.begin(), latencies.end()), over);
  std::fflush(stdout);
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}
