#pragma once
// Shared fixture of the sound-node tests: a clean global state with the scene
// subsystem and the three sound classes registered, a file system on a
// temporary folder holding the test sounds, a scene root, and the platform's
// sound device on OpenAL Soft's loopback output (44100 Hz stereo), so tests
// render by hand exactly what would have been played.
//
// Render services record what the sound nodes draw: filled rectangles, texts
// and annotation circles; a world point (x, y, z) is on screen at
// (100 + 10x, 100 + 10y).
//
// A "SignalProbe" node counts the signals that reach it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/FileSystemFixture.h"
#include "core/ClassType.h"
#include "devicenodes/SoundEmitter.h"
#include "devicenodes/SoundLayer.h"
#include "devicenodes/SoundReceiver.h"
#include "devices/DirectSoundDevice.h"
#include "scene/Folder.h"
#include "scene/RenderServices.h"

class RecordingRenderServices : public RenderServices {
 public:
  struct Rect {
    float x0, y0, x1, y1;
    uint32 colour;
  };
  struct Text {
    float x, y;
    std::string text;
    uint32 colour;
  };
  struct Circle {
    float3 centre;
    float radius;
    uint32 colour;
  };
  float2 WorldToScreen(const float3& point) override { return float2(100.0f + 10.0f * point.x, 100.0f + 10.0f * point.y); }
  void DrawDebugFilledRect2D(float x0, float y0, float x1, float y1, uint32 colour) override {
    rects.push_back({x0, y0, x1, y1, colour});
    order += "R";
  }
  void DrawDebugText(float x, float y, const char* text, uint32 colour) override {
    texts.push_back({x, y, text, colour});
    order += "T";
  }
  void DrawAnnotationCircle(const float3& centre, float radius, uint32 colour) override {
    circles.push_back({centre, radius, colour});
  }

  std::vector<Rect> rects;
  std::vector<Text> texts;
  std::vector<Circle> circles;
  std::string order;  // R per rectangle, T per text, in drawing order
};

class SignalProbe : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  void ReceiveSignal(const Signal& signal) override;

  int count = 0;
  float lastValue = 0.0f;
};

class SoundNodeTest : public FileSystemFixture {
 protected:
  static constexpr int kRate = 44100;
  // Gain changes ramp in over a few mixing updates; levels are measured after.
  static constexpr size_t kSettle = 2048;
  static constexpr size_t kMeasure = 4096;

  void SetUp() override;
  void TearDown() override;

  template <typename T>
  T* Make(const char* name, Node* parent = nullptr) {
    auto* node = static_cast<T*>(T::ClassRecord->CreateInstance());
    node->SetName(name);
    node->SetId(MakeObjectId(0, nextNumber_++));
    node->AttachAsLastChild(parent ? parent : root);
    return node;
  }
  // A WAV file of a 440 Hz tone (16 bits, on every channel) in the temporary
  // folder; returns its name.
  std::string WriteTone(const std::string& name, int samples, int channels = 1);
  // An emitter playing nothing yet, with the sound file set.
  SoundEmitter* MakeEmitter(const char* name, const std::string& file, uint32 flags);

  std::vector<float> Render(size_t frames);
  // Left and right level once the mix has settled.
  std::pair<double, double> Levels();
  // One frame of every sound node, receivers last (as the listener commits).
  void UpdateNodes(float timeStep);

  std::unique_ptr<DirectSoundDevice> device;
  RecordingRenderServices render;
  Folder* root = nullptr;

 private:
  uint32_t nextNumber_ = 1;
};
