#include "platform/CrashSignals.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace platform {

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, 0};

namespace {

constexpr int kSignalCount = int(sizeof kCrashSignals / sizeof kCrashSignals[0]) - 1;
// Room for the report and for the dialog service it calls, which may show a
// real window box from here. Only the pages touched are ever committed.
constexpr size_t kAlternateStackSize = size_t(4) << 20;
// The kernel keeps this gap below a growing stack; a fault in it, or just
// below the lowest address the stack may grow to, is an overflow.
constexpr uintptr_t kStackGuardSpan = uintptr_t(1) << 20;

struct InstalledState {
  bool installed = false;
  CrashHandler handler = nullptr;
  struct sigaction previous[kSignalCount] = {};
  stack_t previousAlternateStack = {};
  void* alternateStack = nullptr;  // the mapping, its first page a guard
  size_t alternateStackBytes = 0;
  uintptr_t stackLow = 0;  // lowest address the installing thread's stack may use; 0 unknown
  uintptr_t pageSize = 4096;
};

InstalledState g_state;
// Set while a crash handler runs; a second entry ends the process instead.
std::atomic_flag g_reporting = ATOMIC_FLAG_INIT;

uintptr_t QueryStackLow() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* address = nullptr;
  size_t size = 0;
  int result = pthread_attr_getstack(&attributes, &address, &size);
  pthread_attr_destroy(&attributes);
  return result == 0 ? uintptr_t(address) : 0;
}

bool InStackGuard(uintptr_t address) {
  uintptr_t low = g_state.stackLow;
  if (low == 0) return false;
  // One page above: the lowest stack address is known only to a page.
  return address < low + g_state.pageSize && address + kStackGuardSpan >= low;
}

CrashSignal Describe(int signal, const siginfo_t* info, const ucontext_t* context) {
  CrashSignal crash;
  crash.signal = signal;
  crash.code = info ? info->si_code : 0;
  // si_addr means something only for a signal the kernel raised for a fault
  // (positive codes); for one sent by kill or raise the union holds the sender.
  if (info && info->si_code > 0 && signal != SIGABRT) crash.faultAddress = uintptr_t(info->si_addr);
#if defined(__x86_64__)
  if (context) {
    const greg_t* registers = context->uc_mcontext.gregs;
    crash.instructionPointer = uintptr_t(registers[REG_RIP]);
    crash.stackPointer = uintptr_t(registers[REG_RSP]);
    crash.framePointer = uintptr_t(registers[REG_RBP]);
    // Bit 1 of the page-fault error code: the access was a write.
    if (signal == SIGSEGV) crash.writeAccess = (registers[REG_ERR] & 2) != 0;
  }
#else
  (void)context;
#endif
  if (signal == SIGSEGV && crash.code > 0) crash.inStackGuard = InStackGuard(crash.faultAddress);
  crash.kind = ClassifyCrashSignal(signal, crash.code, crash.inStackGuard);
  return crash;
}

// The signal is blocked while its handler runs, so the raised copy arrives as
// soon as the handler returns, now with the default action.
void EndByDefaultAction(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void OnCrashSignal(int signal, siginfo_t* info, void* context) {
  int savedErrno = errno;
  if (g_reporting.test_and_set()) {
    EndByDefaultAction(signal);
    errno = savedErrno;
    return;
  }
  CrashSignal crash = Describe(signal, info, static_cast<const ucontext_t*>(context));
  CrashHandler handler = g_state.handler;
  CrashResponse response = handler ? handler(crash) : CrashResponse::EndProcess;
  if (response == CrashResponse::EndProcess) {
    EndByDefaultAction(signal);  // the flag stays set: nothing is reported any more
  } else {
    g_reporting.clear();
  }
  errno = savedErrno;
}

bool MakeAlternateStack() {
  long page = sysconf(_SC_PAGESIZE);
  g_state.pageSize = page > 0 ? uintptr_t(page) : 4096;
  size_t bytes = kAlternateStackSize + g_state.pageSize;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return false;
  // A handler that overruns its stack faults on this page instead of writing below it.
  mprotect(memory, g_state.pageSize, PROT_NONE);
  stack_t stack = {};
  stack.ss_sp = static_cast<char*>(memory) + g_state.pageSize;
  stack.ss_size = kAlternateStackSize;
  if (sigaltstack(&stack, &g_state.previousAlternateStack) != 0) {
    munmap(memory, bytes);
    return false;
  }
  g_state.alternateStack = memory;
  g_state.alternateStackBytes = bytes;
  return true;
}

}  // namespace

CrashKind ClassifyCrashSignal(int signal, int code, bool inStackGuard) {
  switch (signal) {
    case SIGSEGV:
      return inStackGuard ? CrashKind::StackOverflow : CrashKind::AccessViolation;
    case SIGFPE:
      return code == FPE_INTOVF ? CrashKind::IntegerOverflow : CrashKind::DivideByZero;
    case SIGILL:
      return code == ILL_PRVOPC || code == ILL_PRVREG ? CrashKind::PrivilegedInstruction
                                                      : CrashKind::IllegalInstruction;
    case SIGBUS:
      return code == BUS_ADRALN ? CrashKind::Misaligned : CrashKind::PageError;
    case SIGTRAP:
      return CrashKind::Breakpoint;
    default:
      return CrashKind::Other;
  }
}

bool InstallCrashHandler(CrashHandler handler) {
  if (g_state.installed) {
    g_state.handler = handler;
    return true;
  }
  if (!MakeAlternateStack()) return false;
  g_state.stackLow = QueryStackLow();
  g_state.handler = handler;
  g_reporting.clear();

  struct sigaction action = {};
  action.sa_sigaction = OnCrashSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaddset(&action.sa_mask, kCrashSignals[i]);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kCrashSignals[i], &action, &g_state.previous[i]);
  g_state.installed = true;
  return true;
}

void RestoreCrashHandler() {
  if (!g_state.installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kCrashSignals[i], &g_state.previous[i], nullptr);
  stack_t previous = g_state.previousAlternateStack;
  if (previous.ss_sp == nullptr) previous.ss_flags = SS_DISABLE;
  sigaltstack(&previous, nullptr);
  munmap(g_state.alternateStack, g_state.alternateStackBytes);
  g_state = InstalledState();
}

bool IsCrashHandlerInstalled() { return g_state.installed; }

}  // namespace platform
