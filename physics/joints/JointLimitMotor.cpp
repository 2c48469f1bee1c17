#include "physics/joints/JointLimitMotor.h"

#include <algorithm>
#include <cmath>

#include "physics/PhysicsMaster.h"
#include "physics/RigidBody.h"

namespace {

// The window a reached target closes the stops to.
constexpr float kTargetWindow = 0.0001f;

}  // namespace

void JointLimitMotor::Reset(PhysicsMaster* world) {
  limit = JOINT_LIMIT_FREE;
  vel = 0.0f;
  fmax = 0.0f;
  lostop = -kSolverInfinity;
  histop = kSolverInfinity;
  bounce = 0.0f;
  limitError = 0.0f;
  if (world) {
    normalCfm = world->GetCfm();
    stopErp = world->GetErp();
    stopCfm = world->GetCfm();
  }
}

void JointLimitMotor::BeginRowCount(ConstraintInfo& info) {
  info.nub = 5;
  info.m = IsPowered() ? 6 : 5;
  limit = JOINT_LIMIT_FREE;
}

void JointLimitMotor::SetLoStop(float value) {
  lostop = value;
  if (histop < value) histop = value;
}

void JointLimitMotor::SetHiStop(float value) {
  histop = value;
  if (lostop > value) lostop = value;
}

void JointLimitMotor::SetMotorTarget(float current, float target, float speed) {
  const float s = std::fabs(speed);
  if (target < current) {
    SetLoStop(target);
    vel = -s;
    targetMode = JOINT_TARGET_DOWN;
  } else if (target > current) {
    SetHiStop(target);
    vel = s;
    targetMode = JOINT_TARGET_UP;
  } else {
    lostop = histop = target;
    vel = 0.0f;
    targetMode = JOINT_TARGET_NONE;
  }
}

bool JointLimitMotor::TestLimit(float position) {
  if (position <= lostop) {
    limit = JOINT_LIMIT_LOW;
    limitError = position - lostop;
    if (targetMode == JOINT_TARGET_DOWN) {
      targetMode = JOINT_TARGET_NONE;
      histop = lostop + kTargetWindow;
      vel = 0.0f;
    }
    return true;
  }
  if (position >= histop) {
    limit = JOINT_LIMIT_HIGH;
    limitError = position - histop;
    if (targetMode == JOINT_TARGET_UP) {
      targetMode = JOINT_TARGET_NONE;
      lostop = histop - kTargetWindow;
      vel = 0.0f;
    }
    return true;
  }
  limit = JOINT_LIMIT_FREE;
  return false;
}

void JointLimitMotor::WriteRow(const JointFrame& f, const ConstraintRows& rows, int row, const float3& s,
                               bool rotational) {
  if (!HasRow()) return;
  const int skip = rows.rowskip;
  float* J1 = rotational ? rows.J1a : rows.J1l;
  float* J2 = rotational ? rows.J2a : rows.J2l;
  WriteJointRow(J1, row, skip, s);
  // The bodies' midpoint carries the linear row's angular coupling.
  const float3 h = (f.x1 - f.x2) * 0.5f;
  const float3 hs = h.Cross(s);
  if (f.body2TakesPart) {
    WriteJointRow(J2, row, skip, -s);
    if (!rotational) {
      WriteJointRow(rows.J1a, row, skip, hs);
      WriteJointRow(rows.J2a, row, skip, hs);
    }
  }

  // At equal stops the stop's row alone holds the joint. So it does for a
  // motor standing at a stop (a reached target): a motor row would hold the
  // joint still wherever the last step left it, up to a step's motion past
  // the target, instead of bringing it back inside the window.
  const bool stopAlone = limit != JOINT_LIMIT_FREE && (lostop == histop || vel == 0.0f);
  if (IsPowered() && !stopAlone) {
    rows.cfm[row] = normalCfm;
    const bool intoStop = (limit == JOINT_LIMIT_LOW && vel < 0.0f) || (limit == JOINT_LIMIT_HIGH && vel > 0.0f);
    if (!intoStop) {
      // Free, or driving away from the stop: the motor's row alone.
      rows.c[row] = vel;
      rows.lo[row] = -fmax;
      rows.hi[row] = fmax;
      return;
    }
    // Against an immovable stop the motor spends all it has; the stop's row holds.
    const float fm = vel > 0.0f ? -fmax : fmax;
    const float3 push = s * fm;
    if (rotational) {
      f.body1->ApplyTorque(push);
      if (f.body2TakesPart) f.body2->ApplyTorque(-push);
    } else {
      f.body1->AddForce(push.x, push.y, push.z);
      if (f.body2TakesPart) {
        f.body2->AddForce(-push.x, -push.y, -push.z);
        const float3 turn = hs * fm;
        f.body1->ApplyTorque(turn);
        f.body2->ApplyTorque(turn);
      }
    }
  }

  rows.c[row] = -(rows.fps * stopErp) * limitError;
  rows.cfm[row] = stopCfm;
  if (lostop == histop) {
    rows.lo[row] = -kSolverInfinity;
    rows.hi[row] = kSolverInfinity;
    return;
  }
  if (limit == JOINT_LIMIT_LOW) {
    rows.lo[row] = 0.0f;
    rows.hi[row] = kSolverInfinity;
  } else {
    rows.lo[row] = -kSolverInfinity;
    rows.hi[row] = 0.0f;
  }
  if (bounce > 0.0f) {
    // The joint's rate; the angular blocks of a linear row do not enter it.
    float u = 0.0f;
    if (rotational) {
      u = -s.Dot(f.body1->GetAngularSpeed());
      if (f.body2TakesPart) u += s.Dot(f.body2->GetAngularSpeed());
    } else {
      u = -s.Dot(f.body1->GetSpeed());
      if (f.body2TakesPart) u += s.Dot(f.body2->GetSpeed());
    }
    if (limit == JOINT_LIMIT_LOW && u < 0.0f) rows.c[row] = std::max(rows.c[row], -bounce * u);
    if (limit == JOINT_LIMIT_HIGH && u > 0.0f) rows.c[row] = std::min(rows.c[row], -bounce * u);
  }
}
