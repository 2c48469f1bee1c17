// A version-control plug-in for the tests, speaking only the engine's plug-in
// contract. Built three ways: whole, without the factory export
// (TEST_PLUGIN_NO_FACTORY), and claiming another interface revision
// (TEST_PLUGIN_REVISION).
#include <stdexcept>

#include "app/plugins/TestVersionControl.h"
#include "scene/VersionControl.h"

#ifndef TEST_PLUGIN_REVISION
// By default the plug-in claims the revision the engine expects. A build that defines
// TEST_PLUGIN_REVISION makes KavelVersionControlInterface answer that value instead.
#define TEST_PLUGIN_REVISION kVersionControlInterfaceRevision
#endif

namespace {

// This is the only state. It is shared by every object the factory makes and reached by the tests
// through TestVersionControlControl.
TestVersionControl control;

class RecordingVersionControl final : public VersionControl {
 public:
  int GetStatus(const char* path) override {
    Record("GetStatus", path);
    auto found = control.states.find(path);
    // A path the tests did not set answers VC_NONE.
    return found == control.states.end() ? VC_NONE : found->second;
  }
  void RefreshStatus(const char* folder) override { Record("RefreshStatus", folder); }
  void Notify() override { Record("Notify", nullptr); }
  bool OpenForEdit(const char* path) override {
    Record("OpenForEdit", path);
    return control.openResult;
  }
  void Revert(const char* path) override { Record("Revert", path); }
  void Commit(const char* path) override { Record("Commit", path); }
  bool IsEnabled() override {
    Record("IsEnabled", nullptr);
    return control.enabled;
  }
  void SetEnabled(bool on) override {
    Record("SetEnabled", on ? "1" : "0");
    control.enabled = on;
  }

 private:
  // With throwOnCall set, it throws before recording, so the failing call leaves no entry. A null
  // argument records the operation name alone.
  static void Record(const char* operation, const char* argument) {
    if (control.throwOnCall) throw std::runtime_error("plug-in broke");
    control.calls.push_back(argument ? std::string(operation) + " " + argument : operation);
  }
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) TestVersionControl* TestVersionControlControl() { return &control; }

__attribute__((visibility("default"))) int KavelVersionControlInterface() { return TEST_PLUGIN_REVISION; }

#ifndef TEST_PLUGIN_NO_FACTORY
__attribute__((visibility("default"))) VersionControl* CreateVersionControlObject() {
  // With createNull set, nothing is counted in created.
  if (control.createNull) return nullptr;
  ++control.created;
  return new RecordingVersionControl;
}
#endif
}
