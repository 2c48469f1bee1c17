#include "devices/InputDeviceFactory.h"

#include "devices/NullInputDevices.h"

namespace {

class NullInputDeviceFactory : public InputDeviceFactory {
 public:
  MouseDevice* CreateMouse() override { return new NullMouse; }
  KeyboardDevice* CreateKeyboard() override { return new NullKeyboard; }
  uint32_t EnumerateJoysticks() override { return 0; }
  JoystickDevice* CreateJoystick(int) override { return new NullJoystick; }
};

InputDeviceFactory* g_factory = nullptr;  // null: the null factory

}  // namespace

void SetInputDeviceFactory(InputDeviceFactory* factory) { g_factory = factory; }

InputDeviceFactory& GetInputDeviceFactory() {
  static NullInputDeviceFactory nullFactory;
  return g_factory ? *g_factory : nullFactory;
}
