#pragma once
// The bodies of the built-in function library (ScriptFunctionLibrary.h), one
// plain typed function per script function, bound with Native<&F> by the
// ordered list in ScriptFunctionList.cpp. Parameters and results use the word
// codecs of NativeBinding.h: int as int32, float as float, string as const
// char* (a null text reads as the empty text), entity arguments as ObjectId
// when the raw id matters and as Entity* when a live object is wanted (null
// when the id names none), multi-word values as the vector types.
//
// Text results are copied into the script string pool (StringPoolStore, cut
// to the pool's size) and stay valid until later texts overwrite them.
#include "core/ObjectId.h"
#include "core/Types.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class Entity;
class Node;
class Script;

namespace script_library {

// Mathematics (ScriptFunctions_maths.cpp)
float Max(float a, float b);
float Min(float a, float b);
float Ensure02Pi(float angle);
float EnsureMinusPiToPi(float angle);
float Cos(float x);
float Sin(float x);
float Tan(float x);
float Atan(float x);
float Atan2(float y, float x);
float Acos(float x);
float Asin(float x);
int32 Abs(int32 x);
float Fabs(float x);
float Sqrt(float x);
float Round(float x);
float Fsign(float x);
float Fclamp(float x, float low, float high);
float Lerp(float a, float b, float t);
float Pow(float a, float b);

// Random numbers and noise (ScriptFunctions_maths.cpp)
int32 Rand(int32 n);
float Frand();
float Noise(float x);
float Perlin(float x, int32 octaves, float persistence);
float3 GetRandomVector3f();

// Quaternions and geometry (ScriptFunctions_maths.cpp)
quaternion GetRotationX(float angle);
quaternion GetRotationY(float angle);
quaternion GetRotationZ(float angle);
quaternion EulerToQuaternion(float3 angles);
quaternion AxisAngleToQuaternion(float3 rotation);
quaternion MatrixToQuaternion(float3 row0, float3 row1, float3 row2);
float2 LineVsLineIntersect(float2 p0, float2 p1, float2 q0, float2 q1);

// Conversions (ScriptFunctions_text.cpp)
int32 Ftoi(float x);
float Itof(int32 x);
int32 Atoi(const char* text);
float Atof(const char* text);
const char* Itoa(int32 x);
const char* Ftoa(float x);
const char* Ptoa(ObjectId id);
const char* Vtoa(float3 v);
float3 Atov(const char* text);
float3 V2toV3(float2 v);
float2 V3toV2(float3 v);

// Strings (ScriptFunctions_text.cpp)
int32 Strlen(const char* text);
int32 Getchr(const char* text, int32 index);
const char* Str(int32 character);
int32 Strstr(const char* text, const char* part);
const char* Substr(const char* text, int32 start, int32 length);

// Debugging and messages (ScriptFunctions_debug.cpp)
// Logs "seconds: text" on the "script" channel, seconds being the game time
// of the frame, and writes the text to standard output.
void Log(const char* text);
void Alert(const char* text);
void Assert(bool condition, const char* text);
void HardBreak();
void CheckMemory();
// Forgets the frame whose time "log" writes (for the global reset).
void ResetLogClock();
// The run-time error dialog, installed as the validity hook: with a running
// task it asks the user what to do with the failing script and answers true;
// without one it declines, and the plain "Validity check" box is shown.
bool ScriptValidityHook(const char* message);

// The package (ScriptFunctions_package.cpp); the first argument, the package
// number, is not used: there is one package.
int32 PushPackage(int32 size);
int32 PopPackage();
int32 GetPackageSize(int32 package);
void SetPackageInt(int32 package, int32 index, int32 value);
void SetPackageInt2(int32 package, int32 index, int2 value);
void SetPackageFloat(int32 package, int32 index, float value);
void SetPackageFloat2(int32 package, int32 index, float2 value);
void SetPackageFloat3(int32 package, int32 index, float3 value);
void SetPackageEntity(int32 package, int32 index, ObjectId value);
void SetPackageString(int32 package, int32 index, const char* value);
int32 GetPackageInt(int32 package, int32 index);
int2 GetPackageInt2(int32 package, int32 index);
float GetPackageFloat(int32 package, int32 index);
float2 GetPackageFloat2(int32 package, int32 index);
float3 GetPackageFloat3(int32 package, int32 index);
ObjectId GetPackageEntity(int32 package, int32 index);
const char* GetPackageString(int32 package, int32 index);
void ResetPackage();

// Objects and entities (ScriptFunctions_objects.cpp)
int32 GetPointerFromObject(Entity* object);
ObjectId GetObjectFromPointer(int32 address);
Entity* GetObjectFromID(ObjectId id);
bool IsEntityValid(Entity* object);
int32 GetNumEntities(int32 classIndex);
Entity* GetEntity(int32 classIndex, int32 index);
Script* FindScript(const char* name);
void ResetObjectAddresses();

// Mouse (ScriptFunctions_mouse.cpp), through GlobalMouse; without one: absent,
// still, nothing pressed.
bool IsMousePresent();
float2 GetMousePos();
float2 GetMouseDelta();
int32 GetMouseWheelDelta();
bool IsMouseButtonPressed(int32 button);
bool IsMouseButtonDown(int32 button);
bool IsMouseButtonReleased(int32 button);
void CaptureMouse(int32 button, const char* owner);
void ReleaseMouseCapture(int32 button);
bool IsMouseCaptured(int32 button);
const char* GetMouseCaptureName(int32 button);
void EnableMousePointer(bool shown);
void SetMousePos(float2 position);

// Nodes and signals (ScriptFunctions_nodes.cpp). Every new, cloned or loaded
// subtree gets "loaded" (forced). Node arguments that must tell the id 0 from
// a dead id take ObjectId.
Entity* CreateNode(const char* className);
Node* CreateCloneOfSubTree(Node* node);
Node* LoadSubTree(const char* fileName);
void SaveSubTree(const char* fileName, Node* node);
void SendSignalToNode(Node* node, float value);
void SendSignalFrom(Node* node, ObjectId caller, Entity* activator, float value);
void SendSignalLine(Node* node, int32 pin, float value);
void BroadcastSignal(const char* name, float value);
void NotifySubscriber(ObjectId node, const char* method);
void NotifySubscribersInSubTree(ObjectId node, const char* method);
void InitSubTree(Node* node);
void DeleteNode(Entity* object);
void SavePoint();
void LoadPoint();
void ForEveryObjectInSubtreeNotifyMe(Node* root, const char* className, ObjectId receiver, const char* method);
// The request flags SavePoint and LoadPoint set; nothing acts on them yet.
bool IsSavePointRequested();
bool IsLoadPointRequested();
void ResetNodeRequests();

// Files and folders (ScriptFunctions_files.cpp), through the file system.
bool DoesFileExist(const char* path);
void DeleteFile(const char* path);
void CopyFile(const char* source, const char* destination);
void CreateFolder(const char* path);
const char* GetDesktopFolder();
const char* GetUserName();
int32 FindFilesInFolder(const char* pattern);
int32 GetNumFilesInFolder(int32 unused);
const char* GetFileInFolder(int32 unused, int32 index);
void ResetFileList();

// Camera, line test and resources (ScriptFunctions_camera.cpp), through the
// rendering seam.
// The camera's id in word 0 (see the definition for why it takes the block).
void GetCurrentCamera(Word* block);
float3 WorldToScreen(float3 point);
float3 ScreenToWorld(float2 position, float depth);
void SetShaderVector(const char* name, float x, float y, float z, float w);
void ReloadResource(const char* name);
float LineIntersectObject(float3 start, float3 direction, ObjectId root);

// Time and game state (ScriptFunctions_game.cpp).
// The time step the frame's node updates get (after the editor's fast-forward).
float GetFrameTime();
int32 GetTotalFrameCount();
int32 GetTotalMilliSeconds();
int2 GetWindowSize();
void PauseGame();
void UnpauseGame();
void StopGame();
bool IsPlaying();

}  // namespace script_library
