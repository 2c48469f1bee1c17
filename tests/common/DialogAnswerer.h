#pragma once
// A dialog service for tests: answers boxes from a queue and fails the running
// test on any box it was not told to expect. Every test binary installs one
// before its tests run, so no test can block on a dialog.
#include <deque>
#include <vector>

#include "platform/Dialogs.h"

class DialogAnswerer : public platform::DialogService {
 public:
  // Queue an answer for the next box (a button index, or a path for file dialogs).
  void Expect(int button, const std::string& path = "");
  // Queue the answer of a box that could not be shown: a cancel with the reason.
  void ExpectFailure(const std::string& error);
  platform::DialogAnswer Show(const platform::DialogRequest& request) override;

  const std::vector<platform::DialogRequest>& Shown() const { return shown_; }
  size_t Pending() const { return answers_.size(); }
  void Reset();

  static DialogAnswerer& Instance();

 private:
  std::deque<platform::DialogAnswer> answers_;
  std::vector<platform::DialogRequest> shown_;
};
