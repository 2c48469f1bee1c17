#include "common/DialogAnswerer.h"

#include <gtest/gtest.h>

void DialogAnswerer::Expect(int button, const std::string& path) {
  answers_.push_back(platform::DialogAnswer{button, path, ""});
}

void DialogAnswerer::ExpectFailure(const std::string& error) {
  answers_.push_back(platform::DialogAnswer{-1, "", error});
}

platform::DialogAnswer DialogAnswerer::Show(const platform::DialogRequest& request) {
  shown_.push_back(request);
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected dialog: " << request.title << ": " << request.text << " ["
                  << request.buttons << "]";
    return platform::DialogAnswer{request.defaultButton, "", ""};
  }
  platform::DialogAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void DialogAnswerer::Reset() {
  answers_.clear();
  shown_.clear();
}

DialogAnswerer& DialogAnswerer::Instance() {
  static DialogAnswerer answerer;
  return answerer;
}
