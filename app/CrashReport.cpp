#include "app/CrashReport.h"

#include "core/Log.h"
#include "platform/Dialogs.h"
#include "platform/SignalSafeText.h"
#include "platform/StackWalk.h"

namespace {

constexpr size_t kReportCapacity = 64 * 1024;
constexpr size_t kCaptionCapacity = 128;

char g_reportStorage[kReportCapacity];
constinit platform::SignalSafeText g_report(g_reportStorage, sizeof g_reportStorage);
platform::SourceLine g_sourceLines[platform::kMaxStackFrames];
// The box's request, its texts reserved at installation so that filling it
// allocates nothing.
platform::DialogRequest* g_box = nullptr;

void AppendAccessViolation(const platform::CrashSignal& crash) {
  g_report.Append("\nAttempted to ");
  g_report.Append(crash.writeAccess ? "write to" : "read from");
  g_report.Append(" 0x");
  g_report.AppendHex(crash.faultAddress, 1, false);
  uintptr_t displacement = 0;
  if (const char* name = LookupSymbol(crash.faultAddress, &displacement)) {
    g_report.Append(" [ ");
    g_report.Append(name);
    g_report.Append(" + ");
    g_report.AppendHex(displacement, 1, false);
    g_report.Append(" ]");
  }
  g_report.Append("\n");
}

int ShowCrashBox(uint32 code) {
  platform::DialogRequest local;
  platform::DialogRequest& box = g_box ? *g_box : local;
  box.kind = platform::DialogKind::Choice;
  box.title.assign(ExceptionCodeText(code));
  box.text.assign(g_report.Text(), g_report.Length());
  box.buttons.assign("Abort#Retry#Ignore");
  box.defaultButton = CRASH_BOX_ABORT;
  return platform::ShowDialog(box).button;
}

}  // namespace

void InstallExceptionFilter() {
  platform::PrepareStackWalk();
  if (!g_box) {
    g_box = new platform::DialogRequest;
    g_box->title.reserve(kCaptionCapacity);
    g_box->text.reserve(kReportCapacity);
    g_box->buttons.reserve(kCaptionCapacity);
  }
  if (!platform::InstallCrashHandler(&WriteCrashReport))
    LogPrintf("InstallExceptionFilter: no alternate signal stack, crashes are not reported");
}

void RestoreExceptionFilter() {
  platform::RestoreCrashHandler();
  delete g_box;
  g_box = nullptr;
}

uint32 ExceptionCodeFromCrash(const platform::CrashSignal& crash) {
  using platform::CrashKind;
  switch (crash.kind) {
    case CrashKind::AccessViolation: return EXCEPTION_ACCESS_VIOLATION;
    case CrashKind::StackOverflow: return EXCEPTION_STACK_OVERFLOW;
    case CrashKind::DivideByZero: return EXCEPTION_INT_DIVIDE_BY_ZERO;
    case CrashKind::IntegerOverflow: return EXCEPTION_INT_OVERFLOW;
    case CrashKind::IllegalInstruction: return EXCEPTION_ILLEGAL_INSTRUCTION;
    case CrashKind::PrivilegedInstruction: return EXCEPTION_PRIV_INSTRUCTION;
    case CrashKind::Misaligned: return EXCEPTION_DATATYPE_MISALIGNMENT;
    case CrashKind::PageError: return EXCEPTION_IN_PAGE_ERROR;
    case CrashKind::Breakpoint: return EXCEPTION_BREAKPOINT;
    case CrashKind::Other: break;
  }
  return EXCEPTION_SIGNAL_BASE + uint32(crash.signal);
}

const char* ExceptionCodeText(uint32 code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "Exception caught: Access violation";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "Exception caught: Array bounds exceeded";
    case EXCEPTION_BREAKPOINT: return "Exception caught: Assertion failed (user breakpoint)";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "Exception caught: Datatype misaligned";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "Exception caught: Illegal instruction";
    case EXCEPTION_IN_PAGE_ERROR: return "Exception caught: Page error";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "Exception caught: Integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "Exception caught: Integer overflow";
    case EXCEPTION_INVALID_DISPOSITION: return "Exception caught: Invalid disposition";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION: return "Exception caught: Noncontinuable exception";
    case EXCEPTION_PRIV_INSTRUCTION: return "Exception caught: Priviliged instruction encountered";
    case EXCEPTION_STACK_OVERFLOW: return "Exception caught: Stack overflow";
    default: return "Unkown exception";
  }
}

const char* CrashReportHeader() { return "Kavel v" __DATE__ "\n\n"; }

platform::CrashResponse WriteCrashReport(const platform::CrashSignal& crash) {
  uint32 code = ExceptionCodeFromCrash(crash);
  g_report.Clear();
  g_report.Append(CrashReportHeader());
  StackWalkReport(crash);
  if (code == EXCEPTION_ACCESS_VIOLATION) AppendAccessViolation(crash);
  platform::SignalSafeWriteFile("crash.txt", g_report.Text(), g_report.Length());
  platform::SignalSafeWriteStandardError(g_report.Text(), g_report.Length());

  // A breakpoint is reported behind its instruction already, so Ignore needs
  // no adjustment there; every other answer hands the signal on.
  if (ShowCrashBox(code) == CRASH_BOX_IGNORE) return platform::CrashResponse::Resume;
  return platform::CrashResponse::EndProcess;
}

bool StackWalkReport(const platform::CrashSignal& crash) {
  uintptr_t frames[platform::kMaxStackFrames];
  int count = platform::WalkStackFrom(crash.instructionPointer, frames, platform::kMaxStackFrames);
  if (count == 0) return false;
  // Callers' frames hold return addresses: the call itself is one byte
  // earlier. A trap's address is already past its instruction as well.
  uintptr_t lookups[platform::kMaxStackFrames];
  for (int i = 0; i < count; ++i)
    lookups[i] = i > 0 || crash.kind == platform::CrashKind::Breakpoint ? frames[i] - 1 : frames[i];
  platform::FindSourceLines(lookups, count, g_sourceLines);

  for (int i = 0; i < count; ++i) {
    platform::ModuleInfo module;
    bool known = platform::FindModule(frames[i], &module) && module.path[0];
    const platform::SourceLine& source = g_sourceLines[i];
    g_report.Append(known ? platform::SignalSafeBaseName(module.path) : "<Unknown module>");
    g_report.Append(" (0x");
    g_report.AppendHex(frames[i], 8, true);
    g_report.Append(") ");
    g_report.Append(source.file[0] ? source.file : "<Unknown file>");
    g_report.Append(" (line ");
    g_report.AppendDecimal(source.line);
    g_report.Append(" + 0)\n");
  }
  return true;
}

const char* LookupSymbol(uintptr_t address, uintptr_t* displacement) {
  return platform::FindSymbol(address, displacement);
}

const char* GetCrashReportText() { return g_report.Text(); }
