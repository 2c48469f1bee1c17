#pragma once
// What the tests' version-control plug-in lets them set and see. The plug-in
// exports TestVersionControlControl() returning its one TestVersionControl.
#include <map>
#include <string>
#include <vector>

struct TestVersionControl {
  std::map<std::string, int> states;  // by the path the plug-in is handed; missing: 0
  bool openResult = true;             // what OpenForEdit answers
  bool enabled = true;
  bool createNull = false;            // CreateVersionControlObject answers null
  bool throwOnCall = false;           // every call throws
  std::vector<std::string> calls;     // "GetStatus a.scene", "Notify", ...
  int created = 0;                    // objects made

  void Reset() { *this = TestVersionControl(); }
};

using TestVersionControlControlFunction = TestVersionControl* (*)();
