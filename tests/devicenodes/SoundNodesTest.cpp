// The sound nodes on OpenAL Soft's loopback output: what the emitter does with
// its voice, what is heard, the receiver's exclusivity and volume ramp, the
// faults of the frame time and of "progress", the scene round trip, the
// layer's markers and the layer's menu handler.
#include <gtest/gtest.h>

#include <cmath>

#include "SoundNodeFixture.h"
#include "common/LogRecorder.h"
#include "core/GlobalId.h"
#include "core/MemoryReader.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/StringWriter.h"
#include "resources/SoundResource.h"
#include "core/Signal.h"
#include "scene/NamedEvents.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileWriter.h"
#include "scene/SceneLoader.h"

namespace {

constexpr float kFrame = 0.02f;

bool Finite(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// --- the class ------------------------------------------------------------------------

TEST_F(SoundNodeTest, ClassesCarryTheirPropertiesPinsAndCommands) {
  ClassType* emitter = SoundEmitter::ClassRecord;
  EXPECT_EQ(emitter->GetCategory(), "Sfx");
  EXPECT_EQ(emitter->GetParent(), Pivot::ClassRecord);
  std::vector<std::string> names;
  for (Property* property : emitter->GetOwnProperties()) names.push_back(property->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"volume", "pitch", "pan", "minrange", "maxrange", "progress",
                                             "soundflags", "soundfile", "signaldone"}));
  for (const char* command : {"Play", "Pause", "Stop"}) {
    ScriptFunction* method = emitter->FindMethod(command, false);
    ASSERT_NE(method, nullptr) << command;
    EXPECT_EQ(method->GetFlags(), uint32(FUNCTION_EDITOR_COMMAND | FUNCTION_TAKES_BLOCK)) << command;
  }
  ASSERT_NE(emitter->FindMethod("IsPlaying", false), nullptr);

  auto* node = Make<SoundEmitter>("e");
  EXPECT_EQ(node->GetVolume(), 1.0f);
  EXPECT_EQ(node->GetPitch(), 1.0f);
  EXPECT_EQ(node->GetMinRange(), 10.0f);
  EXPECT_EQ(node->GetMaxRange(), 200.0f);
  EXPECT_EQ(node->GetSoundFlags(), uint32(SOUND_3D));
  EXPECT_STREQ(node->GetInputName(0), "play");
  EXPECT_STREQ(node->GetInputName(1), "stop");
  EXPECT_STREQ(node->GetOutputName(0), "done");
  EXPECT_EQ(node->GetNumInputs(), 2);
  EXPECT_EQ(node->GetNumOutputs(), 1);

  auto* receiver = Make<SoundReceiver>("r");
  EXPECT_EQ(receiver->GetReceiverFlags(), 1u);
  EXPECT_EQ(receiver->GetNumInputs(), 1);
  auto* layer = Make<SoundLayer>("layer");
  EXPECT_EQ(layer->GetRenderType(), 10u);
  EXPECT_EQ(layer->GetColor(), 0x200080FFu);
  EXPECT_EQ(layer->GetOpacity(), 0.2f);
  EXPECT_EQ(layer->GetRenderFlags(), 0x10010u);
  EXPECT_EQ(SoundLayer::GetGlobal(), layer);
}

TEST_F(SoundNodeTest, EditModesFollowThe3dFlagAndTheChannels) {
  auto* mono = MakeEmitter("mono", WriteTone("mono.wav", 1000), SOUND_3D);
  EXPECT_EQ(mono->GetPropertyEditMode(SoundEmitter::PanProperty), 0);
  EXPECT_EQ(mono->GetPropertyEditMode(SoundEmitter::MinRangeProperty), -1);
  EXPECT_EQ(mono->GetPropertyEditMode(SoundEmitter::SoundFlagsProperty),
            int(SOUND_LOOP | SOUND_PLAYING | SOUND_3D | SOUND_DOPPLER));
  auto* stereo = MakeEmitter("stereo", WriteTone("stereo.wav", 1000, 2), 0);
  EXPECT_EQ(stereo->GetPropertyEditMode(SoundEmitter::PanProperty), -1);
  EXPECT_EQ(stereo->GetPropertyEditMode(SoundEmitter::MaxRangeProperty), 0);
  EXPECT_EQ(stereo->GetPropertyEditMode(SoundEmitter::SoundFlagsProperty), int(SOUND_LOOP | SOUND_PLAYING));
}

// --- the edge cases ------------------------------------------------------------------------

TEST_F(SoundNodeTest, StereoFileClears3dSilentlyAndSetting3dLogs) {
  auto* emitter = Make<SoundEmitter>("e");
  ASSERT_TRUE(emitter->HasSoundFlag(SOUND_3D));
  LogRecorder log;
  emitter->SetSoundFile(WriteTone("stereo.wav", 1000, 2).c_str());
  EXPECT_FALSE(emitter->HasSoundFlag(SOUND_3D));
  EXPECT_TRUE(log.Lines().empty());
  emitter->SetSoundFlags(emitter->GetSoundFlags() | SOUND_3D);
  EXPECT_TRUE(log.Contains("3d mode is not available on stereo sounds."));
  EXPECT_FALSE(emitter->HasSoundFlag(SOUND_3D));
}

TEST_F(SoundNodeTest, DisabledLoopingEmitterPausesWithTheFlagAndRestartsFromTheStart) {
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", kRate), SOUND_LOOP);
  emitter->Play();
  ASSERT_NE(emitter->GetVoice(), nullptr);
  Render(10000);
  ASSERT_GT(emitter->GetVoice()->GetPlayPosition(), 5000);

  emitter->SetEnabled(false);
  EXPECT_EQ(emitter->GetVoice()->GetState(), VOICE_PAUSED);
  EXPECT_TRUE(emitter->HasSoundFlag(SOUND_PLAYING));
  EXPECT_LT(Levels().first, 1e-4) << "paused is silent";

  emitter->SetEnabled(true);
  EXPECT_TRUE(emitter->IsPlaying());
  EXPECT_LT(emitter->GetVoice()->GetPlayPosition(), 100) << "from the start";
  EXPECT_GT(Levels().first, 0.05);
}

TEST_F(SoundNodeTest, DisabledOneShotStops) {
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", kRate), 0);
  emitter->Play();
  Render(1000);
  emitter->SetEnabled(false);
  EXPECT_FALSE(emitter->HasSoundFlag(SOUND_PLAYING));
  EXPECT_EQ(emitter->GetVoice()->GetState(), VOICE_STOPPED);
  EXPECT_EQ(emitter->GetProgress(), 0.0f);
}

TEST_F(SoundNodeTest, ProgressReadsAndSetsHalfTheSound) {
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", kRate), 0);
  emitter->Play();
  Render(kRate / 2);
  UpdateNodes(kFrame);
  EXPECT_NEAR(emitter->GetProgress(), 0.5f, 0.02f);

  emitter->Stop();
  emitter->Play();
  emitter->SetProgress(0.5f);
  EXPECT_EQ(emitter->GetVoice()->GetPlayPosition(), kRate / 2);
}

TEST_F(SoundNodeTest, ProgressOutsideItsRangeIsClamped) {
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", 1000), SOUND_LOOP);
  emitter->Play();
  const struct {
    float set, stored;
    int cursor;
  } kCases[] = {{2.0f, 1.0f, 999}, {-1.0f, 0.0f, 0}, {NAN, 0.0f, 0}, {0.25f, 0.25f, 250}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.set);
    emitter->GetVoice()->Pause();
    emitter->SetProgress(c.set);
    EXPECT_EQ(emitter->GetProgress(), c.stored);
    EXPECT_EQ(emitter->GetVoice()->GetPlayPosition(), c.cursor);
  }
}

TEST_F(SoundNodeTest, SecondReceiverDisablesTheFirstAndAloneMovesTheListener) {
  auto* first = Make<SoundReceiver>("first");
  first->SetPos(float3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(SoundReceiver::GetCurrent(), first);
  auto* second = Make<SoundReceiver>("second");
  second->SetPos(float3(-3.0f, 0.0f, 0.0f));
  EXPECT_FALSE(first->IsEnabled());
  EXPECT_TRUE(second->IsEnabled());
  EXPECT_EQ(SoundReceiver::GetCurrent(), second);
  UpdateNodes(kFrame);
  EXPECT_EQ(device->GetListenerPosition(), float3(-3.0f, 0.0f, 0.0f));

  // Enabling the first again (here by a signal) hands the listener back.
  Signal signal;
  signal.target = ObjectRef::FromId(first->GetId());
  first->ReceiveSignal(signal);
  EXPECT_TRUE(first->IsEnabled());
  EXPECT_FALSE(second->IsEnabled());
  UpdateNodes(kFrame);
  EXPECT_EQ(device->GetListenerPosition(), float3(1.0f, 0.0f, 0.0f));
}

TEST_F(SoundNodeTest, PlayWithoutSoundFileChangesNothing) {
  auto* emitter = Make<SoundEmitter>("e");
  emitter->Play();
  EXPECT_FALSE(emitter->HasSoundFlag(SOUND_PLAYING));
  EXPECT_EQ(emitter->GetVoice(), nullptr);
  emitter->SetSoundFlags(SOUND_PLAYING);
  emitter->Play();
  EXPECT_EQ(emitter->GetSoundFlags(), uint32(SOUND_PLAYING));
  EXPECT_EQ(device->CountVoices(), 0);
}

TEST_F(SoundNodeTest, PlayOnADisabledEmitterStartsAtEnabling) {
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", kRate), SOUND_LOOP);
  root->SetEnabled(false);  // a disabled parent disables it too
  emitter->Play();
  EXPECT_TRUE(emitter->HasSoundFlag(SOUND_PLAYING));
  EXPECT_EQ(emitter->GetVoice(), nullptr);
  EXPECT_LT(Levels().first, 1e-4);
  root->SetEnabled(true);
  EXPECT_TRUE(emitter->IsPlaying());
  EXPECT_GT(Levels().first, 0.05);
}

TEST_F(SoundNodeTest, StartEventPlaysFlaggedSilentEmitters) {
  auto* flagged = MakeEmitter("flagged", WriteTone("tone.wav", kRate), SOUND_LOOP);
  flagged->SetSoundFlags(flagged->GetSoundFlags() | SOUND_PLAYING);  // no voice: only stored
  auto* quiet = MakeEmitter("quiet", "tone.wav", SOUND_LOOP);
  ASSERT_EQ(flagged->GetVoice(), nullptr);
  SendEvent("start", nullptr, true);
  EXPECT_TRUE(flagged->IsPlaying());
  EXPECT_EQ(quiet->GetVoice(), nullptr);
}

TEST_F(SoundNodeTest, SignalsOnThePinsPlayAndStop) {
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", kRate), SOUND_LOOP);
  SendSignal(ObjectRef(), ObjectRef::FromId(emitter->GetId() | MakeObjectId(0, 0, 0)), nullptr, 1.0f);
  EXPECT_TRUE(emitter->IsPlaying());
  SendSignal(ObjectRef(), ObjectRef::FromId(emitter->GetId() | MakeObjectId(0, 0, 1)), nullptr, 1.0f);
  EXPECT_FALSE(emitter->IsPlaying());
  EXPECT_FALSE(emitter->HasSoundFlag(SOUND_PLAYING));
}

// --- heard ------------------------------------------------------------------------------------

TEST_F(SoundNodeTest, EmitterAtPlusXPansRightAndLeftFromTheOtherSide) {
  auto* receiver = Make<SoundReceiver>("ear");
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", kRate), SOUND_3D | SOUND_LOOP);
  emitter->SetMinRange(1.0f);
  emitter->SetMaxRange(100.0f);
  emitter->SetPos(float3(5.0f, 0.0f, 0.0f));
  emitter->Play();
  for (int i = 0; i < 3; ++i) UpdateNodes(kFrame);  // past the silent start
  auto [left, right] = Levels();
  EXPECT_GT(right, 2.0 * left);

  receiver->SetPos(float3(10.0f, 0.0f, 0.0f));
  UpdateNodes(kFrame);
  auto [left2, right2] = Levels();
  EXPECT_GT(left2, 2.0 * right2);
}

TEST_F(SoundNodeTest, MasterVolumeIsSilentForTwoReceiverUpdatesThenTheVolume) {
  auto* receiver = Make<SoundReceiver>("ear");
  receiver->SetVolume(0.5f);  // before any update: only stored
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", kRate), SOUND_LOOP);
  emitter->Play();
  UpdateNodes(kFrame);
  EXPECT_LT(Levels().first, 1e-4);
  UpdateNodes(kFrame);
  EXPECT_LT(Levels().first, 1e-4);
  UpdateNodes(kFrame);
  const double half = Levels().first;
  EXPECT_GT(half, 0.02);
  EXPECT_EQ(SoundReceiver::GetUpdateCount(), 3);
  receiver->SetVolume(1.0f);  // from now on applied at once
  EXPECT_NEAR(half / Levels().first, 0.501, 0.501 * 0.02);
}

TEST_F(SoundNodeTest, DoneIsSentOnceAtTheEndOfAOneShotAndNeverForALoop) {
  auto* shot = MakeEmitter("shot", WriteTone("short.wav", kRate / 10), 0);
  auto* loop = MakeEmitter("loop", "short.wav", SOUND_LOOP);
  auto* shotProbe = Make<SignalProbe>("shotprobe");
  auto* loopProbe = Make<SignalProbe>("loopprobe");
  shot->SetOutputTarget(0, ObjectRef::FromId(shotProbe->GetId()));
  loop->SetOutputTarget(0, ObjectRef::FromId(loopProbe->GetId()));
  shot->Play();
  loop->Play();
  UpdateNodes(kFrame);
  EXPECT_EQ(shotProbe->count, 0);
  Render(kRate / 5);
  UpdateNodes(kFrame);
  EXPECT_EQ(shotProbe->count, 1);
  EXPECT_EQ(shotProbe->lastValue, 1.0f);
  EXPECT_FALSE(shot->HasSoundFlag(SOUND_PLAYING));
  Render(kRate / 5);
  UpdateNodes(kFrame);
  EXPECT_EQ(shotProbe->count, 1);
  EXPECT_EQ(loopProbe->count, 0);
  EXPECT_TRUE(loop->IsPlaying());

  // A stop by hand is no end by itself.
  shot->Play();
  shot->Stop();
  UpdateNodes(kFrame);
  EXPECT_EQ(shotProbe->count, 1);
}

TEST_F(SoundNodeTest, ReloadingThePlayingSoundLeavesNoDanglingVoice) {
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", kRate), SOUND_LOOP);
  emitter->Play();
  ASSERT_NE(emitter->GetVoice(), nullptr);
  emitter->GetSound()->Load();
  EXPECT_EQ(emitter->GetVoice(), nullptr);
  UpdateNodes(kFrame);
  emitter->SetVolume(0.5f);
  emitter->SetProgress(0.5f);
  EXPECT_FALSE(emitter->IsPlaying());
  emitter->Play();
  EXPECT_TRUE(emitter->IsPlaying());
  EXPECT_EQ(device->CountVoices(), 1);
}

TEST_F(SoundNodeTest, DeviceShutdownLeavesNoDanglingVoice) {
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", kRate), SOUND_LOOP);
  emitter->Play();
  device.reset();
  EXPECT_EQ(emitter->GetVoice(), nullptr);
  UpdateNodes(kFrame);
  emitter->Stop();
  emitter->Destroy();
}

TEST_F(SoundNodeTest, ZeroFrameTimesKeepVelocitiesFinite) {
  auto* receiver = Make<SoundReceiver>("ear");
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", kRate), SOUND_3D | SOUND_LOOP | SOUND_DOPPLER);
  emitter->Play();
  UpdateNodes(0.0f);
  emitter->SetPos(float3(1.0f, 0.0f, 0.0f));
  receiver->SetPos(float3(0.0f, 0.0f, 2.0f));
  UpdateNodes(0.0f);
  EXPECT_TRUE(Finite(emitter->GetVoice()->GetVelocity()));
  EXPECT_TRUE(Finite(device->GetListenerVelocity()));
  EXPECT_TRUE(device->Update());
  emitter->SetPos(float3(2.0f, 0.0f, 0.0f));
  UpdateNodes(0.5f);
  EXPECT_EQ(emitter->GetVoice()->GetVelocity(), float3(2.0f, 0.0f, 0.0f));
  EXPECT_GT(Levels().first, 0.0);
}

// --- the scene file -----------------------------------------------------------------------------

TEST_F(SoundNodeTest, SceneRoundTripKeepsEveryProperty) {
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", 1000), SOUND_3D | SOUND_LOOP | SOUND_DOPPLER);
  emitter->SetVolume(0.25f);
  emitter->SetPitch(1.5f);
  emitter->SetPan(-0.5f);
  emitter->SetMinRange(2.5f);
  emitter->SetMaxRange(40.0f);
  emitter->SetProgress(0.75f);
  auto* probe = Make<SignalProbe>("probe");
  emitter->SetOutputTarget(0, ObjectRef::FromId(probe->GetId()));
  auto* receiver = Make<SoundReceiver>("ear");
  receiver->SetReceiverFlags(0);
  receiver->SetVolume(0.75f);

  StringWriter text;
  SceneFileWriter writer;
  writer.Open(&text, "", SCENE_WRITE_ROOT);
  WriteSceneHeader(writer, SceneVersion, GlobalId(), 0, false, nullptr);
  WriteSubTree(writer, root, 0, SCENE_WRITE_ROOT);
  const std::string scene = text.GetText();
  MemoryReader reader(scene.data(), int(scene.size()));
  SceneLoader loader("memory.scene", 1, 0, nullptr, nullptr, nullptr);
  Node* loaded = loader.Load(reader);
  ASSERT_NE(loaded, nullptr) << scene;

  auto* copy = static_cast<SoundEmitter*>(loaded->FindByName("e"));
  ASSERT_NE(copy, nullptr) << scene;
  EXPECT_EQ(copy->GetVolume(), 0.25f);
  EXPECT_EQ(copy->GetPitch(), 1.5f);
  EXPECT_EQ(copy->GetPan(), -0.5f);
  EXPECT_EQ(copy->GetMinRange(), 2.5f);
  EXPECT_EQ(copy->GetMaxRange(), 40.0f);
  EXPECT_EQ(copy->GetProgress(), 0.75f);
  EXPECT_EQ(copy->GetSoundFlags(), uint32(SOUND_3D | SOUND_LOOP | SOUND_DOPPLER));
  EXPECT_STREQ(copy->GetSoundFile(), "tone.wav");
  EXPECT_EQ(copy->GetSound(), emitter->GetSound());
  Node* copiedProbe = loaded->FindByName("probe");
  ASSERT_NE(copiedProbe, nullptr);
  EXPECT_EQ(copy->GetOutputTarget(0).GetId(), copiedProbe->GetId());
  auto* ear = static_cast<SoundReceiver*>(loaded->FindByName("ear"));
  ASSERT_NE(ear, nullptr);
  EXPECT_EQ(ear->GetReceiverFlags(), 0u);
  EXPECT_EQ(ear->GetVolume(), 0.75f);
}

// --- the layer -----------------------------------------------------------------------------------

TEST_F(SoundNodeTest, LayerMarksEmittersAndLabelsThePlayingOnesLast) {
  auto* layer = Make<SoundLayer>("layer");
  auto* playing = MakeEmitter("music", WriteTone("tone.wav", kRate), SOUND_LOOP);
  playing->SetPos(float3(2.0f, 3.0f, 0.0f));
  playing->Play();
  auto* silent = MakeEmitter("step", "tone.wav", 0);
  silent->SetPos(float3(-1.0f, 0.5f, 0.0f));
  ASSERT_EQ(layer->Render(), 0);

  EXPECT_EQ(render.order, "RRRT");
  ASSERT_EQ(render.rects.size(), 3u);
  const uint32 translucent = 0x330080FF;  // 0.2 x 255 = 51 = 0x33
  const uint32 opaque = 0xFF0080FF;
  EXPECT_EQ(layer->GetTranslucentColour(), translucent);
  // The playing emitter at (120, 130): its label box (no default font here:
  // zero wide), 16 high, then its 7 x 7 square.
  const auto& box = render.rects[0];
  EXPECT_EQ(box.colour, translucent);
  EXPECT_EQ(box.y0, 122.0f);
  EXPECT_EQ(box.y1, 138.0f);
  EXPECT_EQ(box.x1 - box.x0, 0.0f);
  const auto& mark = render.rects[1];
  EXPECT_EQ(mark.colour, opaque);
  EXPECT_EQ(mark.x0, 116.5f);
  EXPECT_EQ(mark.x1, 123.5f);
  EXPECT_EQ(mark.y0, 126.5f);
  EXPECT_EQ(mark.y1, 133.5f);
  // The silent one at (90, 105): the square alone.
  const auto& square = render.rects[2];
  EXPECT_EQ(square.colour, opaque);
  EXPECT_EQ(square.x0, 86.5f);
  EXPECT_EQ(square.y1, 108.5f);
  ASSERT_EQ(render.texts.size(), 1u);
  EXPECT_EQ(render.texts[0].text, playing->GetDisplayName());
  EXPECT_EQ(render.texts[0].x, 120.0f);
  EXPECT_EQ(render.texts[0].y, 122.0f);
  EXPECT_EQ(render.texts[0].colour, 0xFFFFFFFFu);
}

TEST_F(SoundNodeTest, SelectedEmitterDrawsItsRangeCircles) {
  auto* emitter = MakeEmitter("e", WriteTone("tone.wav", 1000), SOUND_3D);
  emitter->SetPos(float3(1.0f, 2.0f, 3.0f));
  emitter->SetMinRange(4.0f);
  UpdateNodes(kFrame);
  EXPECT_TRUE(render.circles.empty());
  emitter->SetFlag(NODE_SELECTED, true);
  UpdateNodes(kFrame);
  ASSERT_EQ(render.circles.size(), 2u);
  EXPECT_EQ(render.circles[0].centre, float3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(render.circles[0].radius, 4.0f);
  EXPECT_EQ(render.circles[0].colour, 0xFFFFFF00u);
  EXPECT_EQ(render.circles[1].radius, 200.0f);
  EXPECT_EQ(render.circles[1].colour, 0xFFFF8000u);
}

TEST_F(SoundNodeTest, MenuHandlerTogglesTheDeviceAndTheLayer) {
  SoundLayerMenuHandler handler;
  for (int request : {MENU_REQUEST_EXECUTE, MENU_REQUEST_ENABLED, MENU_REQUEST_CHECKED})
    EXPECT_FALSE(handler.Handle(SOUND_MENU_LAYER, request)) << "unavailable without a layer";

  auto* layer = Make<SoundLayer>("layer");
  EXPECT_TRUE(handler.Handle(SOUND_MENU_LAYER, MENU_REQUEST_ENABLED));
  EXPECT_TRUE(handler.Handle(SOUND_MENU_TOGGLE_SOUND, MENU_REQUEST_ENABLED));
  EXPECT_TRUE(handler.Handle(SOUND_MENU_LAYER, MENU_REQUEST_CHECKED));
  EXPECT_TRUE(handler.Handle(SOUND_MENU_TOGGLE_SOUND, MENU_REQUEST_CHECKED));

  EXPECT_TRUE(handler.Handle(SOUND_MENU_LAYER, MENU_REQUEST_EXECUTE));
  EXPECT_FALSE(layer->HasFlag(NODE_ENABLED));
  EXPECT_FALSE(handler.Handle(SOUND_MENU_LAYER, MENU_REQUEST_CHECKED));
  EXPECT_TRUE(device->IsEnabled()) << "each item toggles only its own";

  EXPECT_TRUE(handler.Handle(SOUND_MENU_TOGGLE_SOUND, MENU_REQUEST_EXECUTE));
  EXPECT_FALSE(device->IsEnabled());
  EXPECT_FALSE(handler.Handle(SOUND_MENU_TOGGLE_SOUND, MENU_REQUEST_CHECKED));
  handler.Handle(SOUND_MENU_TOGGLE_SOUND, MENU_REQUEST_EXECUTE);
  handler.Handle(SOUND_MENU_LAYER, MENU_REQUEST_EXECUTE);
  EXPECT_TRUE(device->IsEnabled());
  EXPECT_TRUE(layer->HasFlag(NODE_ENABLED));

  EXPECT_STREQ(kSoundMenuItems[0].name, "Sound layer");
  EXPECT_STREQ(kSoundMenuItems[0].menu, "Layer");
  EXPECT_STREQ(kSoundMenuItems[1].name, "Toggle sound");
  EXPECT_STREQ(kSoundMenuItems[1].menu, "Tools");
}

}  // namespace
