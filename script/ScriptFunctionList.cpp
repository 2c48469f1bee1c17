// The built-in function library in registration order. A function's position
// in this list is its id in compiled code and in the "globals" declaration
// block, and enters the global declaration checksum: entries are never
// reordered, inserted or removed. Every entry has its native (the library's
// registration test checks each one).
#include "core/Entity.h"
#include "core/ScriptFunction.h"
#include "core/ValidityCheck.h"
#include "script/Script.h"
#include "script/ScriptFunctionLibrary.h"
#include "script/ScriptFunctions.h"

namespace {

using namespace script_library;

// Pairs a function's signature text with the native that runs it, so the two can't drift apart in
// a second list.
struct LibraryEntry {
  // A string literal, so the pointer stays valid for the whole run; it is handed as is to each new
  // ScriptFunction and returned by GetScriptLibrarySignature.
  const char* signature;
  // Made by Native<&F> from a body in ScriptFunctions.h. One body may serve several entries:
  // CreateCloneOfSubTreeReplaceBranches binds CreateCloneOfSubTree, so those two ids run the same
  // code. The GetCurrentCamera entry binds a body that writes its word block itself rather than
  // returning a typed value.
  NativeBinding native;
};

// Bounded by kScriptLibraryFunctionCount (128). More initializers than that fail to compile. Fewer
// compile silently and leave the trailing entries zero, each with a null signature, so the count
// and the list must change together. As written, index 0 is "max(float,float):float" and index 127
// is "CheckMemory()".
const LibraryEntry kLibrary[kScriptLibraryFunctionCount] = {
    // Mathematics, random numbers and noise, conversions
    {"max(float,float):float", Native<&Max>},
    {"min(float,float):float", Native<&Min>},
    {"ensure02pi(float):float", Native<&Ensure02Pi>},
    {"ensureminuspitopi(float):float", Native<&EnsureMinusPiToPi>},
    {"cos(float):float", Native<&Cos>},
    {"sin(float):float", Native<&Sin>},
    {"tan(float):float", Native<&Tan>},
    {"atan(float):float", Native<&Atan>},
    {"atan2(float, float):float", Native<&Atan2>},
    {"acos(float):float", Native<&Acos>},
    {"asin(float):float", Native<&Asin>},
    {"abs(int):int", Native<&Abs>},
    {"fabs(float):float", Native<&Fabs>},
    {"sqrt(float):float", Native<&Sqrt>},
    {"rand(int):int", Native<&Rand>},
    {"frand():float", Native<&Frand>},
    {"noise(float):float", Native<&Noise>},
    {"perlin(float,int,float):float", Native<&Perlin>},
    {"round(float):float", Native<&Round>},
    {"fsign(float):float", Native<&Fsign>},
    {"fclamp(float,float,float):float", Native<&Fclamp>},
    {"lerp(float,float,float):float", Native<&Lerp>},
    {"pow(float,float):float", Native<&Pow>},
    {"ftoi(float):int", Native<&Ftoi>},
    {"itof(int):float", Native<&Itof>},
    {"atoi(string):int", Native<&Atoi>},
    {"atof(string):float", Native<&Atof>},
    {"itoa(int):string", Native<&Itoa>},
    {"ftoa(float):string", Native<&Ftoa>},
    {"ptoa(entity):string", Native<&Ptoa>},
    {"vtoa(float3):string", Native<&Vtoa>},
    {"atov(string):float3", Native<&Atov>},
    {"v2tov3(float2):float3", Native<&V2toV3>},
    {"v3tov2(float3):float2", Native<&V3toV2>},
    // Debugging and strings
    {"log(string)", Native<&Log>},
    {"alert(string)", Native<&Alert>},
    {"assert(bool, string)", Native<&Assert>},
    {"HardBreak()", Native<&HardBreak>},
    {"strlen(string):int", Native<&Strlen>},
    {"getchr(string,int):int", Native<&Getchr>},
    {"str(int):string", Native<&Str>},
    {"strstr(string,string):int", Native<&Strstr>},
    {"substr(string,int,int):string", Native<&Substr>},
    // Quaternions
    {"GetRotationX(float):quaternion", Native<&GetRotationX>},
    {"GetRotationY(float):quaternion", Native<&GetRotationY>},
    {"GetRotationZ(float):quaternion", Native<&GetRotationZ>},
    {"GetRandomVector3f():float3", Native<&GetRandomVector3f>},
    // Mouse
    {"IsMousePresent():bool", Native<&IsMousePresent>},
    {"GetMousePos():float2", Native<&GetMousePos>},
    {"GetMouseDelta():float2", Native<&GetMouseDelta>},
    {"GetMouseWheelDelta():int", Native<&GetMouseWheelDelta>},
    {"IsMouseButtonPressed(int):bool", Native<&IsMouseButtonPressed>},
    {"IsMouseButtonDown(int):bool", Native<&IsMouseButtonDown>},
    {"IsMouseButtonReleased(int):bool", Native<&IsMouseButtonReleased>},
    {"CaptureMouse(int,string)", Native<&CaptureMouse>},
    {"ReleaseMouseCapture(int)", Native<&ReleaseMouseCapture>},
    {"IsMouseCaptured(int):bool", Native<&IsMouseCaptured>},
    {"GetMouseCaptureName(int):string", Native<&GetMouseCaptureName>},
    {"EnableMousePointer(bool)", Native<&EnableMousePointer>},
    {"SetMousePos(float2)", Native<&SetMousePos>},
    // Quaternions and geometry
    {"EulerToQuaternion(float3):quaternion", Native<&EulerToQuaternion>},
    {"AxisAngleToQuaternion(float3):quaternion", Native<&AxisAngleToQuaternion>},
    {"MatrixToQuaternion(float3,float3,float3):quaternion", Native<&MatrixToQuaternion>},
    {"LineVsLineIntersect(float2,float2,float2,float2):float2", Native<&LineVsLineIntersect>},
    // Nodes and signals
    {"CreateNode(string):Node", Native<&CreateNode>},
    {"CreateCloneOfSubTree(entity):entity", Native<&CreateCloneOfSubTree>},
    {"CreateCloneOfSubTreeReplaceBranches(entity):entity", Native<&CreateCloneOfSubTree>},
    {"LoadSubTree(string):Node", Native<&LoadSubTree>},
    {"SaveSubTree(string,Node)", Native<&SaveSubTree>},
    {"SendSignal(Node, float)", Native<&SendSignalToNode>},
    {"SendSignalFrom(Node,Entity,Entity,float)", Native<&SendSignalFrom>},
    {"SendSignalLine(Node,int,float)", Native<&SendSignalLine>},
    {"BroadcastSignal(string, float)", Native<&BroadcastSignal>},
    {"NotifySubscriber(Node,string)", Native<&NotifySubscriber>},
    {"NotifySubscribersInSubTree(Node,string)", Native<&NotifySubscribersInSubTree>},
    {"InitSubTree(Node)", Native<&InitSubTree>},
    {"DeleteNode(Node)", Native<&DeleteNode>},
    {"SavePoint()", Native<&SavePoint>},
    {"LoadPoint()", Native<&LoadPoint>},
    {"ForEveryObjectInSubtreeNotifyMe(Node,string,Node,string)", Native<&ForEveryObjectInSubtreeNotifyMe>},
    // Objects
    {"GetPointerFromObject(Entity):int", Native<&GetPointerFromObject>},
    {"GetObjectFromPointer(int):Entity", Native<&GetObjectFromPointer>},
    {"GetObjectFromID(int):Entity", Native<&GetObjectFromID>},
    // Files and folders
    {"DoesFileExist(string):bool", Native<&DoesFileExist>},
    {"DeleteFile(string)", Native<&DeleteFile>},
    {"CopyFile(string,string)", Native<&CopyFile>},
    {"CreateFolder(string)", Native<&CreateFolder>},
    {"GetDesktopFolder():string", Native<&GetDesktopFolder>},
    {"GetUserName():string", Native<&GetUserName>},
    {"FindFilesInFolder(string):int", Native<&FindFilesInFolder>},
    {"GetNumFilesInFolder(int):int", Native<&GetNumFilesInFolder>},
    {"GetFileInFolder(int,int):string", Native<&GetFileInFolder>},
    // The package
    {"PushPackage(int):int", Native<&PushPackage>},
    {"SetPackageInt(int,int,int)", Native<&SetPackageInt>},
    {"SetPackageInt2(int,int,int2)", Native<&SetPackageInt2>},
    {"SetPackageFloat(int,int,float)", Native<&SetPackageFloat>},
    {"SetPackageFloat2(int,int,float2)", Native<&SetPackageFloat2>},
    {"SetPackageFloat3(int,int,float3)", Native<&SetPackageFloat3>},
    {"SetPackageEntity(int,int,Entity)", Native<&SetPackageEntity>},
    {"SetPackageString(int,int,string)", Native<&SetPackageString>},
    {"PopPackage():int", Native<&PopPackage>},
    {"GetPackageSize(int):int", Native<&GetPackageSize>},
    {"GetPackageInt(int,int):int", Native<&GetPackageInt>},
    {"GetPackageInt2(int,int):int2", Native<&GetPackageInt2>},
    {"GetPackageFloat(int,int):float", Native<&GetPackageFloat>},
    {"GetPackageFloat2(int,int):float2", Native<&GetPackageFloat2>},
    {"GetPackageFloat3(int,int):float3", Native<&GetPackageFloat3>},
    {"GetPackageEntity(int,int):Entity", Native<&GetPackageEntity>},
    {"GetPackageString(int,int):string", Native<&GetPackageString>},
    // Entities
    {"GetNumEntities(class):int", Native<&GetNumEntities>},
    {"GetEntity(class,int):entity", Native<&GetEntity>},
    {"IsEntityValid(Entity):bool", Native<&IsEntityValid>},
    {"FindScript(string):Script", Native<&FindScript>},
    // Camera, time and game state
    {"GetCurrentCamera():Camera", Native<&GetCurrentCamera>},
    {"WorldToScreen(float3):float3", Native<&WorldToScreen>},
    {"ScreenToWorld(float2,float):float3", Native<&ScreenToWorld>},
    {"GetFrameTime():float", Native<&GetFrameTime>},
    {"GetTotalFrameCount():int", Native<&GetTotalFrameCount>},
    {"GetTotalMilliSeconds():int", Native<&GetTotalMilliSeconds>},
    {"GetWindowSize():int2", Native<&GetWindowSize>},
    {"PauseGame()", Native<&PauseGame>},
    {"UnpauseGame()", Native<&UnpauseGame>},
    {"StopGame()", Native<&StopGame>},
    {"IsPlaying():bool", Native<&IsPlaying>},
    // Resources and rendering, debugging
    {"SetShaderVector(string,float,float,float,float)", Native<&SetShaderVector>},
    {"ReloadResource(string)", Native<&ReloadResource>},
    {"LineIntersectObject(float3, float3, int):float", Native<&LineIntersectObject>},
    {"CheckMemory()", Native<&CheckMemory>},
};

}  // namespace

// Must run before anything that looks up a library function by id, since the ids exist only once
// these functions are appended.
void RegisterScriptFunctionLibrary() {
  // One global hook. From here on, a failed ValidityCheck inside a running script task reaches
  // ScriptValidityHook, which shows the run-time error dialog. Outside a task that hook declines.
  SetValidityCheckHook(&ScriptValidityHook);
  // Appends in array order. The i-th RegisterGlobalFunction call therefore carries kLibrary[i],
  // which is what ties the position in the list to the id.
  for (int i = 0; i < kScriptLibraryFunctionCount; ++i) {
    const LibraryEntry& entry = kLibrary[i];
    // A fresh object per entry, built from the entry's signature and native, with null as the
    // second argument. Nothing in this file keeps the pointer after it is registered.
    auto* function = new ScriptFunction(entry.signature, nullptr, entry.native);
    // The flags are set before RegisterGlobalFunction, so the function is never in the global list
    // without them.
    function->SetFlags(FUNCTION_DEFAULT_FLAGS);
    // Each call adds one function, so a full run adds kScriptLibraryFunctionCount (128) functions.
    RegisterGlobalFunction(function);
  }
}

// Clears the per-run state kept by the library bodies but leaves the validity hook in place, so
// the run-time dialog still works after a reset.
void ResetScriptFunctionLibrary() {
  // Empties the single package shared by every script through PushPackage, PopPackage and the
  // Set/Get calls.
  ResetPackage();
  // Forgets the records behind GetPointerFromObject and GetObjectFromPointer.
  ResetObjectAddresses();
  // Clears the flags that SavePoint and LoadPoint set.
  ResetNodeRequests();
  // Drops the list that FindFilesInFolder filled for GetNumFilesInFolder and GetFileInFolder.
  ResetFileList();
  // Marks the log clock unread. The next "log" call therefore reads the shell's time afresh, even
  // if it comes in the same frame as earlier lines, instead of reusing that frame's stored time.
  ResetLogClock();
}

// The clean-up counterpart of RegisterScriptFunctionLibrary. It does not remove the functions from
// the global list.
void CleanupScriptFunctionLibrary() {
  // The hook is removed first, so no validity check raised while the state is emptied reaches the
  // script dialog.
  SetValidityCheckHook(nullptr);
  // The same reset as a script-system reset, so clean-up leaves no package, address record, file
  // list or log time behind.
  ResetScriptFunctionLibrary();
}

// Checked on both sides. For example, -1 and 128 both give null, while 127 gives "CheckMemory()".
// Because it reads the table directly, it works before RegisterScriptFunctionLibrary has run.
const char* GetScriptLibrarySignature(int index) {
  return index >= 0 && index < kScriptLibraryFunctionCount ? kLibrary[index].signature : nullptr;
}
