/*
 * Makes one folder's drive slow for the Windows programs that Wine runs, as an
 * offline share or a disk spinning up is. Preloaded into the Wine processes of
 * a test (LD_PRELOAD), it delays every call of the statfs family on a path or
 * a file descriptor under the slow folder, and every open of such a path, by
 * the number of milliseconds the control file holds at that moment (none or
 * 0: no delay). The delay is read again every 50 ms while a call waits, so a
 * test can make a drive slow, or let a stuck call go, while programs run.
 *
 *   DSQ_SLOW_FOLDER   the slow folder (its canonical path)
 *   DSQ_SLOW_CONTROL  the control file
 *   DSQ_SLOW_PROCESS  only processes whose name (/proc/self/comm) begins so
 *   DSQ_SLOW_TRACE    any value: each delayed call is told on standard error
 *
 * Inside, only raw system calls: the library never enters itself again, and
 * takes no lock a delayed call could hold. It must never be preloaded into the
 * wineserver, which serves every process on one thread.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum { kPathSize = 4096 };

static char g_folder[kPathSize];
static size_t g_folderLength;
static char g_control[kPathSize];
static char g_process[64];
static int g_trace;

__attribute__((constructor)) static void ReadSettings(void) {
  const char* folder = getenv("DSQ_SLOW_FOLDER");
  const char* control = getenv("DSQ_SLOW_CONTROL");
  const char* process = getenv("DSQ_SLOW_PROCESS");
  if (folder == NULL || control == NULL || strlen(folder) >= kPathSize || strlen(control) >= kPathSize) return;
  strcpy(g_control, control);
  if (process != NULL && strlen(process) < sizeof g_process) strcpy(g_process, process);
  g_trace = getenv("DSQ_SLOW_TRACE") != NULL;
  strcpy(g_folder, folder);
  g_folderLength = strlen(folder);
  while (g_folderLength > 1 && g_folder[g_folderLength - 1] == '/') g_folder[--g_folderLength] = '\0';
}

static long RawOpen(const char* path, int flags) { return syscall(SYS_openat, AT_FDCWD, path, flags, 0); }

static long RawRead(long fd, char* buffer, size_t size) { return syscall(SYS_read, (int)fd, buffer, size); }

static void RawClose(long fd) { syscall(SYS_close, (int)fd); }

static void RawWrite(const char* text) { syscall(SYS_write, 2, text, strlen(text)); }

/* The canonical path of an open file descriptor; false when it has none. */
static int PathOfDescriptor(long fd, char* path) {
  char link[32] = "/proc/self/fd/";
  char digits[16];
  int count = 0;
  unsigned long value = (unsigned long)fd;
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  size_t at = strlen(link);
  while (count > 0) link[at++] = digits[--count];
  link[at] = '\0';
  long length = syscall(SYS_readlinkat, AT_FDCWD, link, path, kPathSize - 1);
  if (length <= 0) return 0;
  path[length] = '\0';
  return 1;
}

static int UnderFolder(const char* path) {
  return g_folderLength > 0 && strncmp(path, g_folder, g_folderLength) == 0 &&
         (path[g_folderLength] == '\0' || path[g_folderLength] == '/');
}

static int ThisProcessIsSlowed(void) {
  if (g_process[0] == '\0') return 1;
  char name[64];
  long fd = RawOpen("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  long length = RawRead(fd, name, sizeof name - 1);
  RawClose(fd);
  if (length <= 0) return 0;
  name[length] = '\0';
  return strncmp(name, g_process, strlen(g_process)) == 0;
}

static long DelayMs(void) {
  char text[32];
  long fd = RawOpen(g_control, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  long length = RawRead(fd, text, sizeof text - 1);
  RawClose(fd);
  long delay = 0;
  for (long i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) delay = delay * 10 + (text[i] - '0');
  return delay;
}

static void Wait(const char* what, const char* path) {
  if (!ThisProcessIsSlowed()) return;
  long waited = 0;
  for (;;) {
    long delay = DelayMs();
    if (waited >= delay) break;
    long step = delay - waited < 50 ? delay - waited : 50;
    struct timespec pause = {step / 1000, (step % 1000) * 1000000};
    syscall(SYS_nanosleep, &pause, NULL);
    waited += step;
  }
  if (g_trace && waited > 0) {
    RawWrite("slow_volumes: ");
    RawWrite(what);
    RawWrite(" ");
    RawWrite(path);
    RawWrite("\n");
  }
}

static void WaitForDescriptor(const char* what, long fd) {
  char path[kPathSize];
  if (g_folderLength > 0 && fd >= 0 && PathOfDescriptor(fd, path) && UnderFolder(path)) Wait(what, path);
}

static void WaitForPath(const char* what, const char* path) {
  if (g_folderLength == 0 || path == NULL) return;
  long fd = RawOpen(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  WaitForDescriptor(what, fd);
  RawClose(fd);
}

/* The system's own function of that name, the next one after this library. */
#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int statfs(const char* path, struct statfs* figures) {
  WaitForPath("statfs", path);
  return REAL(statfs)(path, figures);
}

int fstatfs(int fd, struct statfs* figures) {
  WaitForDescriptor("fstatfs", fd);
  return REAL(fstatfs)(fd, figures);
}

int statvfs(const char* path, struct statvfs* figures) {
  WaitForPath("statvfs", path);
  return REAL(statvfs)(path, figures);
}

int fstatvfs(int fd, struct statvfs* figures) {
  WaitForDescriptor("fstatvfs", fd);
  return REAL(fstatvfs)(fd, figures);
}

#if !defined(__x86_64__)
/* On 32-bit systems the 64-bit forms are functions of their own. */
int statfs64(const char* path, struct statfs64* figures) {
  WaitForPath("statfs64", path);
  return REAL(statfs64)(path, figures);
}

int fstatfs64(int fd, struct statfs64* figures) {
  WaitForDescriptor("fstatfs64", fd);
  return REAL(fstatfs64)(fd, figures);
}

int statvfs64(const char* path, struct statvfs64* figures) {
  WaitForPath("statvfs64", path);
  return REAL(statvfs64)(path, figures);
}

int fstatvfs64(int fd, struct statvfs64* figures) {
  WaitForDescriptor("fstatvfs64", fd);
  return REAL(fstatvfs64)(fd, figures);
}
#endif

static mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  int fd = REAL(open)(path, flags, mode);
  WaitForDescriptor("open", fd);
  return fd;
}

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  int fd = REAL(openat)(directory, path, flags, mode);
  WaitForDescriptor("openat", fd);
  return fd;
}

#if !defined(__x86_64__)
int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  int fd = REAL(open64)(path, flags, mode);
  WaitForDescriptor("open64", fd);
  return fd;
}

int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  int fd = REAL(openat64)(directory, path, flags, mode);
  WaitForDescriptor("openat64", fd);
  return fd;
}
#endif
