#pragma once
// The island-step tests' fixture beside ODE: bodies, contacts and joints made
// by hand, with an ODE twin world of the master to step alongside.
#include <memory>

#include "../OdeTwin.h"
#include "../joints/JointTestSupport.h"

class OdeTwinTest : public JointFixture {
 protected:
  void SetUp() override {
    JointFixture::SetUp();
    ode = std::make_unique<OdeTwinWorld>(*master);
  }
  void TearDown() override {
    ode.reset();
    JointFixture::TearDown();
  }
  // Our world step, then ODE's.
  void StepBoth() {
    EndStep();
    ode->Step(master->GetTimeStep());
  }

  std::unique_ptr<OdeTwinWorld> ode;
};
