#pragma once
// SoundReceiver (category "Sfx"): a placed listener. Each frame the current
// receiver moves the sound device's 3D listener to its world position and
// orientation, commits the deferred 3D settings and, from its third update of
// the run on, plays at its "volume" as master volume; the first two updates
// are silent (the constructor sets the master volume to 0), so a scene's
// sounds never blare before the listener is in place.
//
// At most one receiver is enabled: a receiver that is created or becomes
// enabled disables every other enabled receiver and becomes the current one.
// A signal on its input enables it. The update counter is one for the whole
// run; the global reset sets it back to 0 for the next test.
#include "core/math/Vector.h"
#include "scene/Pivot.h"

class ClassType;

class SoundReceiver : public Pivot {
 public:
  static ClassType* ClassRecord;
  // The update on which the receiver's volume becomes the master volume.
  static constexpr int kSilentUpdates = 2;

  SoundReceiver();
  ~SoundReceiver() override;

  ClassType* GetClass() const override;
  void Update(float timeStep, int mode) override;
  void ReceiveSignal(const Signal& signal) override;
  int GetNumInputs() override { return 1; }

  // Disables every other enabled receiver and makes this one current.
  void TakeOver();

  uint32 GetReceiverFlags() const { return receiverFlags_; }
  void SetReceiverFlags(uint32 value) { receiverFlags_ = value; }
  float GetVolume() const { return volume_; }
  void SetVolume(float value);

  // The most recently enabled or created receiver, or null.
  static SoundReceiver* GetCurrent();
  // Receiver updates so far in this run.
  static int GetUpdateCount();
  // Part of the global reset: no current receiver, counter 0.
  static void ResetGlobals();

 private:
  uint32 receiverFlags_ = 1;  // "active"
  float volume_ = 1.0f;
  bool hasLastPos_ = false;
  float3 lastPos_{0.0f, 0.0f, 0.0f};
};

void RegisterSoundReceiverClass();
