#include "app/PlayerLoop.h"

#include <bit>

#include "app/MainLoop.h"
#include "core/ClassType.h"
#include "physics/RigidBody.h"
#include "platform/WindowSystem.h"
#include "scene/Node.h"
#include "scene/SceneGlobals.h"

bool PlayerLoop::Frame() {
  if (maxFrames >= 0 && frames_ >= maxFrames) return false;
  // A frame time such as 0.02f is not exact, and summed it falls just short of
  // a whole number of frames: the limit counts as reached within half a frame.
  if (maxSeconds >= 0.0 && played_ + 0.5 * lastFrameTime_ >= maxSeconds) return false;
  if (replay)
    if (platform::WindowSystem* windowSystem = platform::GetWindowSystem()) replay->BeforeFrame(frames_, *windowSystem);
  ++frames_;
  bool goOn = MainLoop();
  lastFrameTime_ = FrameTime;
  played_ += lastFrameTime_;
  return goOn;
}

namespace {

void HashBodiesBelow(Node* node, const ClassType* bodyClass, uint64_t& hash) {
  for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (child->GetClass()->IsA(bodyClass)) {
      auto* body = static_cast<RigidBody*>(child);
      const float3 position = body->GetWorldPos();
      const quaternion orientation = body->GetWorldOrient();
      for (float value : {position.x, position.y, position.z, orientation.x, orientation.y, orientation.z,
                          orientation.w}) {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        for (int byte = 0; byte < 4; ++byte) {
          hash ^= (bits >> (8 * byte)) & 0xFFu;
          hash *= 1099511628211ull;
        }
      }
    }
    HashBodiesBelow(child, bodyClass, hash);
  }
}

}  // namespace

uint64_t HashRigidBodies(Node* root) {
  uint64_t hash = 14695981039346656037ull;
  const ClassType* bodyClass = FindClass("RigidBody");
  if (root && bodyClass) HashBodiesBelow(root, bodyClass, hash);
  return hash;
}
