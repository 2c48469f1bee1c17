#include "script/ScriptIntrinsic.h"

#include "core/ValidityCheck.h"

namespace {

const ScriptTypeNative kNatives[INTRINSIC_COUNT] = {
    nullptr,
#define KAVEL_INTRINSIC_NATIVE(code, operation) &StackNative<&script_ops::operation>,
    SCRIPT_INTRINSICS(KAVEL_INTRINSIC_NATIVE)
#undef KAVEL_INTRINSIC_NATIVE
};

const char* const kNames[INTRINSIC_COUNT] = {
    "NONE",
#define KAVEL_INTRINSIC_NAME(code, operation) #code,
    SCRIPT_INTRINSICS(KAVEL_INTRINSIC_NAME)
#undef KAVEL_INTRINSIC_NAME
};

}  // namespace

void ReportDivisionByZero() { ValidityCheck(false, "Division by zero"); }

ScriptTypeNative IntrinsicNative(ScriptIntrinsic code) { return code < INTRINSIC_COUNT ? kNatives[code] : nullptr; }

const char* IntrinsicName(ScriptIntrinsic code) { return code < INTRINSIC_COUNT ? kNames[code] : "NONE"; }
