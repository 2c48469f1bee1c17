#include "SoundNodeFixture.h"

#include <cstring>

#include "core/GlobalState.h"
#include "core/Signal.h"
#include "devicenodes/SoundNodesSubsystem.h"
#include "devices/SoundTestTones.h"
#include "platform/audio/AudioOutput.h"
#include "resources/ResourceRef.h"
#include "scene/SceneGlobals.h"

ClassType* SignalProbe::ClassRecord = nullptr;

void SignalProbe::ReceiveSignal(const Signal& signal) {
  ++count;
  lastValue = signal.value;
}

namespace {

std::string U16(uint16_t value) { return std::string{char(value & 0xFF), char(value >> 8)}; }
std::string U32(uint32_t value) { return U16(uint16_t(value)) + U16(uint16_t(value >> 16)); }

std::string Wav(uint16_t channels, uint16_t bits, int rate, const std::vector<uint8_t>& samples) {
  const std::string data(samples.begin(), samples.end());
  uint16_t align = uint16_t(channels * bits / 8);
  std::string fmt = U16(1) + U16(channels) + U32(uint32_t(rate)) + U32(uint32_t(rate) * align) + U16(align) + U16(bits);
  std::string chunks = "fmt " + U32(16) + fmt + "data" + U32(uint32_t(data.size())) + data;
  return "RIFF" + U32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

}  // namespace

void SoundNodeTest::SetUp() {
  FileSystemFixture::SetUp();
  RegisterSoundNodesSubsystem();
  RegisterCoreSubsystem();
  ResetGlobalState();
  ResourceRef::SetFileSystem(nullptr);
  RegisterFolderClass();
  RegisterSoundEmitterClass();
  RegisterSoundReceiverClass();
  RegisterSoundLayerClass();
  auto* probe =
      new ClassType("SignalProbe", [] { return static_cast<Entity*>(new SignalProbe); }, &SignalProbe::ClassRecord);
  SignalProbe::ClassRecord = probe;
  probe->SetParent(Node::ClassRecord);

  device = std::make_unique<DirectSoundDevice>(DirectSoundDevice::Output::Loopback);
  ASSERT_TRUE(device->Init(5, nullptr, 16, kRate, 2)) << device->GetErrorText();
  SetRenderServices(&render);
  root = static_cast<Folder*>(Folder::ClassRecord->CreateInstance());
  root->SetName("root");
  root->SetId(MakeObjectId(0, nextNumber_++));
  SceneRoot = root;
}

void SoundNodeTest::TearDown() {
  SceneRoot = nullptr;
  // Every tree a test left behind (loaded copies too) goes before the classes.
  std::vector<Node*> roots;
  for (int i = 0; Node::ClassRecord && i < Node::ClassRecord->GetNumInstances(); ++i) {
    auto* node = static_cast<Node*>(Node::ClassRecord->GetInstance(i));
    if (!node->GetParent()) roots.push_back(node);
  }
  for (Node* node : roots) node->Destroy();
  SetRenderServices(nullptr);
  ResetGlobalState();
  device.reset();
  FileSystemFixture::TearDown();
}

std::string SoundNodeTest::WriteTone(const std::string& name, int samples, int channels) {
  temp.Write(name, Wav(uint16_t(channels), 16, kRate, MakeTone(samples, kRate, 16, channels, 0.5f, true)));
  return name;
}

SoundEmitter* SoundNodeTest::MakeEmitter(const char* name, const std::string& file, uint32 flags) {
  auto* emitter = Make<SoundEmitter>(name);
  emitter->SetSoundFlags(flags);
  emitter->SetSoundFile(file.c_str());
  return emitter;
}

std::vector<float> SoundNodeTest::Render(size_t frames) {
  std::vector<float> out(frames * 2);
  device->GetOutput()->RenderFrames(out.data(), int(frames));
  return out;
}

std::pair<double, double> SoundNodeTest::Levels() {
  std::vector<float> frames = Render(kSettle + kMeasure);
  return {ChannelRms(frames, 2, 0, kSettle, kSettle + kMeasure), ChannelRms(frames, 2, 1, kSettle, kSettle + kMeasure)};
}

void SoundNodeTest::UpdateNodes(float timeStep) {
  std::vector<Node*> receivers;
  for (Node* node = root; node; node = node->GetNext(true)) {
    if (node->CastToClass(SoundReceiver::ClassRecord)) {
      receivers.push_back(node);
    } else if (node->IsEnabled()) {
      node->Update(timeStep, UPDATE_GAME);
    }
  }
  for (Node* node : receivers)
    if (node->IsEnabled()) node->Update(timeStep, UPDATE_GAME);
}
