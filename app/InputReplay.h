#pragma once
// Recorded keyboard input and its replay. A recording is a text file: '#'
// starts a comment, blank lines are skipped, and every other line is
//   <frame> <down|up> <key>
// where frame counts main-loop frames from 0 (the first frame after start-up)
// and key is one of the engine's keys, by its constant ("KEY_LEFT"), the
// constant without "KEY_" ("LEFT") or its name ("Left", "Page Up"). Words are
// read in any case. Frames never go backwards from one line to the next.
//
// The replay injects each frame's keys into the window-system backend before
// that frame polls its input, so a replayed key takes the whole input path a
// typed one takes: backend, keyboard device, input nodes and scripts.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class WindowSystem;
}

struct RecordedKey {
  long frame = 0;
  bool down = false;
  int32_t key = 0;        // the engine's key code
  uint8_t scanCode = 0;   // the scan code the backend is handed
};

class InputRecording {
 public:
  // Reads the recording in the file. False when it cannot be read or any line
  // is bad; every bad line is logged with the file's name and its line number,
  // and nothing of the file is kept.
  bool Load(const std::string& path);
  // The same for text already read; source names it in the errors.
  bool Parse(const std::string& text, const std::string& source);

  const std::vector<RecordedKey>& Keys() const { return keys_; }
  // The frame of the last key, -1 for an empty recording.
  long LastFrame() const { return keys_.empty() ? -1 : keys_.back().frame; }

 private:
  std::vector<RecordedKey> keys_;
};

// The engine's key code for a name as recordings write it; -1 when no key has it.
int32_t FindKeyByRecordedName(const std::string& name);

class InputReplay {
 public:
  explicit InputReplay(InputRecording recording) : recording_(std::move(recording)) {}

  // Called before frame (0 = the first) polls its input: injects every key of
  // the recording up to and including that frame not injected yet, in file
  // order. Answers how many it injected.
  int BeforeFrame(long frame, platform::WindowSystem& windowSystem);
  // True once every key has been injected.
  bool Finished() const { return next_ >= recording_.Keys().size(); }

 private:
  InputRecording recording_;
  size_t next_ = 0;
};
