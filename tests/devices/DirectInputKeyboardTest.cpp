// The keyboard over the scripted window system: the key table, the ageing of
// key states poll by poll, the current keys, consuming, disabling, failed
// reads and the bounded wait for a release.
#include "devices/DirectInputKeyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LogRecorder.h"
#include "devices/WindowSystemInputFactory.h"
#include "platform/ScriptedWindowSystem.h"

namespace {

using platform::WindowEventType;

// The fixture's members are built in declaration order: the scripted window system first, then the
// factory over it, then the keyboard from the factory. The reference is a downcast of that
// keyboard, so it is valid only while the fixture holds the device and only if CreateKeyboard made
// a DirectInputKeyboard.
class KeyboardTest : public testing::Test {
 protected:
  // The mask lets the wait-limit warning reach a LogRecorder. TearDown clears it so the next test
  // does not start with this mask.
  void SetUp() override { SetLogMask("info,warning,error,fatal"); }
  void TearDown() override { SetLogMask(""); }

  // 0x80 in the backend's key array marks a key as down and 0 marks it up. The keyboard sees
  // either change only at its next Poll.
  void Down(uint8_t scanCode) { backend.keys[scanCode] = 0x80; }
  void Up(uint8_t scanCode) { backend.keys[scanCode] = 0; }
  // The event carries only a type and a scan code. The tests use it to give WaitKeyReleased a
  // key-up that the desktop has already sent.
  void QueueKey(WindowEventType type, uint8_t scanCode) {
    platform::WindowEvent event;
    event.type = type;
    event.scanCode = scanCode;
    backend.QueueEvent(event);
  }

  platform::ScriptedWindowSystem backend;
  WindowSystemInputFactory factory{backend};
  std::unique_ptr<KeyboardDevice> device{factory.CreateKeyboard()};
  DirectInputKeyboard& keyboard = static_cast<DirectInputKeyboard&>(*device);
};

// One row of the key table as the game's key list gives it.
struct ExpectedKey {
  // This is the index into kKeyTable. The table rows are laid out so that kKeyTable[code].code
  // equals code.
  int code;
  std::string constant;
  std::string name;
  int scanCode;
  // This is what KeyToChar must return for the key. '?' is used for every key without a printable
  // character.
  char character;
};

// Rows are built in code order. Digits 0..9 take codes 0..9, F1..F12 take 10..21 (9+f), A..Z take
// 22..47 (22+letter), and the rest take 48..71. For example, S is letter 18, so 22+18 = 40, which
// the test below checks as KEY_S.
std::vector<ExpectedKey> ExpectedKeyTable() {
  std::vector<ExpectedKey> keys;
  // The digit scan codes follow the keyboard row: digit 1 gives 2 and digit 9 gives 10, but 0
  // comes last at 11.
  for (int digit = 0; digit <= 9; ++digit)
    keys.push_back({digit, "KEY_" + std::to_string(digit), std::to_string(digit), digit == 0 ? 11 : digit + 1,
                    char('0' + digit)});
  for (int f = 1; f <= 12; ++f)
    keys.push_back({9 + f, "KEY_F" + std::to_string(f), "F" + std::to_string(f), f <= 10 ? 58 + f : 76 + f, '?'});
  const int letterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                   49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (int letter = 0; letter < 26; ++letter) {
    std::string text(1, char('A' + letter));
    keys.push_back({22 + letter, "KEY_" + text, text, letterScanCodes[letter], char('A' + letter)});
  }
  const ExpectedKey rest[] = {
      {48, "KEY_SPACE", "Space", 57, ' '},
      {49, "KEY_TAB", "Tab", 15, '\t'},
      {50, "KEY_RETURN", "Return", 28, '\n'},
      {51, "KEY_BACKSPACE", "Backspace", 14, '?'},
      {52, "KEY_ESCAPE", "Esc", 1, '?'},
      {53, "KEY_LSHIFT", "Left Shift", 42, '?'},
      {54, "KEY_RSHIFT", "Right Shift", 54, '?'},
      {55, "KEY_LALT", "Left Alt", 56, '?'},
      {56, "KEY_RALT", "Right Alt", 184, '?'},
      {57, "KEY_LCONTROL", "Left Ctrl", 29, '?'},
      {58, "KEY_RCONTROL", "Right Ctrl", 157, '?'},
      {59, "KEY_LWIN", "Left Win", 219, '?'},
      {60, "KEY_RWIN", "Right Win", 220, '?'},
      {61, "KEY_LEFT", "Left", 203, '?'},
      {62, "KEY_RIGHT", "Right", 205, '?'},
      {63, "KEY_UP", "Up", 200, '?'},
      {64, "KEY_DOWN", "Down", 208, '?'},
      {65, "KEY_INSERT", "Insert", 210, '?'},
      {66, "KEY_DELETE", "Delete", 211, '?'},
      {67, "KEY_HOME", "Home", 199, '?'},
      {68, "KEY_END", "End", 207, '?'},
      {69, "KEY_PGUP", "Page Up", 201, '?'},
      {70, "KEY_PGDN", "Page Down", 209, '?'},
      {71, "KEY_NONE", "Unknown", 0, '?'},
  };
  keys.insert(keys.end(), std::begin(rest), std::end(rest));
  return keys;
}

TEST_F(KeyboardTest, TheKeyTableHoldsEveryCodeWithItsConstantNameScanCodeAndCharacter) {
  const std::vector<ExpectedKey> expected = ExpectedKeyTable();
  // 10 digits + 12 function keys + 26 letters + 24 other rows = 72, so kKeyCodeCount counts
  // KEY_NONE as a row.
  ASSERT_EQ(expected.size(), size_t(kKeyCodeCount));
  for (const ExpectedKey& key : expected) {
    SCOPED_TRACE(key.constant);
    const KeyInfo& row = kKeyTable[key.code];
    EXPECT_EQ(row.code, key.code);
    EXPECT_EQ(row.constant, key.constant);
    EXPECT_EQ(row.name, key.name);
    EXPECT_EQ(row.scanCode, key.scanCode);
    EXPECT_EQ(keyboard.GetKeyName(key.code), key.name);
    EXPECT_EQ(keyboard.KeyToChar(key.code), key.character);
    // The reverse lookup must find each row again from its scan code. That includes KEY_NONE,
    // whose scan code 0 maps back to 71.
    EXPECT_EQ(FindKeyOfScanCode(uint8_t(key.scanCode)), key.code);
  }
  EXPECT_EQ(KEY_S, 40);
  EXPECT_EQ(KEY_F11, 20);
  EXPECT_EQ(KEY_NONE, 71);
}

TEST_F(KeyboardTest, CodesBeyondTheTableAreUnknownAndScanCodesWithoutACodeAreUnmapped) {
  // 71 is KEY_NONE itself, 72 is one past the table, and 200 and -1 are far outside it. All four
  // must give the same "Unknown" and '?'.
  for (int code : {71, 72, 200, -1}) {
    EXPECT_STREQ(keyboard.GetKeyName(code), "Unknown") << code;
    EXPECT_EQ(keyboard.KeyToChar(code), '?') << code;
  }
  // None of these scan codes appears in any row, so the reverse lookup reports kKeyUnmapped rather
  // than KEY_NONE.
  for (int scanCode : {12, 13, 55, 156, 255}) EXPECT_EQ(FindKeyOfScanCode(uint8_t(scanCode)), kKeyUnmapped);
}

TEST_F(KeyboardTest, AKeyHeldAcrossPollsReadsPressedHeldHeldThenReleasedThenUp) {
  const uint8_t a = kKeyTable[KEY_A].scanCode;
  struct Poll {
    bool keyDown;
    uint8_t state;
    bool pressed, down, released;
  };
  // The states are 3 for pressed this poll, 2 for held, 1 for released this poll and 0 for up.
  // Down, down, down, up, up therefore reads 3, 2, 2, 1, 0, and each query answers only for its
  // own state.
  const Poll polls[] = {
      {true, 3, true, true, false},   {true, 2, false, true, false}, {true, 2, false, true, false},
      {false, 1, false, false, true}, {false, 0, false, false, false},
  };
  int n = 0;
  for (const Poll& poll : polls) {
    SCOPED_TRACE(n++);
    backend.keys[a] = poll.keyDown ? 0x80 : 0;
    keyboard.Poll();
    EXPECT_EQ(keyboard.GetScanCodeState(a), poll.state);
    EXPECT_EQ(keyboard.IsKeyPressed(KEY_A), poll.pressed);
    EXPECT_EQ(keyboard.IsKeyDown(KEY_A), poll.down);
    EXPECT_EQ(keyboard.IsKeyReleased(KEY_A), poll.released);
    keyboard.EndFrame();  // the states age in Poll only
    EXPECT_EQ(keyboard.GetScanCodeState(a), poll.state);
  }
}

// Poll passes over runs of scan codes whose keys kept their state: a key at
// any place in such a run still ages pressed, held, released, up, and no
// other scan code changes with it.
TEST_F(KeyboardTest, EveryScanCodeAgesOnItsOwnWhereverItSits) {
  // The key is down for polls 0 and 1 and up for polls 2 and 3, giving 3, 2, 1, 0. After the
  // fourth poll the key is back at 0, so the next scan code starts from an all-zero keyboard.
  const uint8_t ages[] = {3, 2, 1, 0};
  for (int scanCode = 0; scanCode < 256; ++scanCode) {
    SCOPED_TRACE(scanCode);
    for (int poll = 0; poll < 4; ++poll) {
      backend.keys[scanCode] = poll < 2 ? 0x80 : 0;
      keyboard.Poll();
      // Comparing all 256 states at once catches a neighbouring scan code that changed along with
      // the one being tested.
      std::vector<uint8_t> expected(256, 0), states(256);
      expected[size_t(scanCode)] = ages[poll];
      for (int other = 0; other < 256; ++other) states[size_t(other)] = keyboard.GetScanCodeState(uint8_t(other));
      ASSERT_EQ(states, expected) << "poll " << poll;
    }
  }
}

TEST_F(KeyboardTest, ConsumingAPressHidesItForTheRestOfTheFrameAndLeavesTheKeyHeld) {
  Down(kKeyTable[KEY_SPACE].scanCode);
  Down(kKeyTable[KEY_RETURN].scanCode);
  Down(kKeyTable[KEY_TAB].scanCode);
  keyboard.Poll();
  // Consuming turns state 3 into 2 and returns true. A second consume finds nothing pressed and
  // returns false.
  EXPECT_TRUE(keyboard.ConsumeKeyPressed(KEY_SPACE));
  EXPECT_FALSE(keyboard.IsKeyPressed(KEY_SPACE));
  EXPECT_TRUE(keyboard.IsKeyDown(KEY_SPACE));
  EXPECT_EQ(keyboard.GetScanCodeState(kKeyTable[KEY_SPACE].scanCode), 2);
  EXPECT_FALSE(keyboard.ConsumeKeyPressed(KEY_SPACE));
  EXPECT_FALSE(keyboard.ConsumeKeyPressed(KEY_A));  // not down at all

  // This lowers every key still at 3 to 2 in one call. Keys stay down, so only the pressed reading
  // disappears.
  keyboard.ConsumeAllPressed();
  EXPECT_FALSE(keyboard.IsKeyPressed(KEY_RETURN));
  EXPECT_FALSE(keyboard.IsKeyPressed(KEY_TAB));
  EXPECT_TRUE(keyboard.IsKeyDown(KEY_RETURN));
  EXPECT_TRUE(keyboard.IsKeyDown(KEY_TAB));
}

TEST_F(KeyboardTest, DisablingReleasesEveryKeyAndPollsDoNothingUntilEnabled) {
  Down(kKeyTable[KEY_W].scanCode);
  keyboard.Poll();
  // Disabling clears the states at once, without waiting for a poll.
  keyboard.SetEnabled(false);
  EXPECT_FALSE(keyboard.IsKeyDown(KEY_W));
  EXPECT_FALSE(keyboard.IsKeyPressed(KEY_W));
  Down(kKeyTable[KEY_D].scanCode);
  // While disabled, Poll reads nothing, so D stays up even though the backend has it down.
  keyboard.Poll();
  EXPECT_FALSE(keyboard.IsKeyDown(KEY_W));
  EXPECT_FALSE(keyboard.IsKeyDown(KEY_D));

  keyboard.SetEnabled(true);
  // The states were cleared, so keys still down in the backend come back at state 3 on the first
  // poll after enabling.
  keyboard.Poll();
  EXPECT_TRUE(keyboard.IsKeyPressed(KEY_W));  // still held: pressed again
  EXPECT_TRUE(keyboard.IsKeyPressed(KEY_D));
}

TEST_F(KeyboardTest, AKeyWithoutACodeIsTheUnknownCurrentKey) {
  Down(12);  // the minus key: a scan code no engine code names
  keyboard.Poll();
  int32_t current = keyboard.GetCurrentKeyPressed();
  // With no code for scan code 12, both current keys hold kKeyUnmapped. The name, character and
  // down queries then treat that value like any code outside the table.
  EXPECT_EQ(current, kKeyUnmapped);
  EXPECT_EQ(keyboard.GetCurrentKeyDown(), kKeyUnmapped);
  EXPECT_STREQ(keyboard.GetKeyName(current), "Unknown");
  EXPECT_EQ(keyboard.KeyToChar(current), '?');
  EXPECT_FALSE(keyboard.IsKeyDown(current));
}

TEST_F(KeyboardTest, OfKeysPressedInOnePollTheHighestScanCodeIsPressedAndTheLowestStaysDown) {
  // Before any poll, both current keys are KEY_NONE.
  EXPECT_EQ(keyboard.GetCurrentKeyPressed(), KEY_NONE);
  EXPECT_EQ(keyboard.GetCurrentKeyDown(), KEY_NONE);
  Down(kKeyTable[KEY_S].scanCode);   // 31
  Down(kKeyTable[KEY_UP].scanCode);  // 200
  Down(kKeyTable[KEY_Q].scanCode);   // 16
  keyboard.Poll();
  // All three keys reach state 3 in the same poll. The pressed current key takes the highest scan
  // code (200, KEY_UP) and the down current key takes the lowest (16, KEY_Q).
  EXPECT_EQ(keyboard.GetCurrentKeyPressed(), KEY_UP);
  EXPECT_EQ(keyboard.GetCurrentKeyDown(), KEY_Q);

  Down(kKeyTable[KEY_ESCAPE].scanCode);  // lower still, but the down key is taken
  keyboard.Poll();
  // Escape is the only new press in this poll, so it becomes the pressed key. Its scan code is
  // lower than Q's, but the down key is not replaced while Q holds it.
  EXPECT_EQ(keyboard.GetCurrentKeyPressed(), KEY_ESCAPE);
  EXPECT_EQ(keyboard.GetCurrentKeyDown(), KEY_Q);

  keyboard.Poll();  // nothing new
  // A poll with no new press resets the pressed key to KEY_NONE. The down key stays set.
  EXPECT_EQ(keyboard.GetCurrentKeyPressed(), KEY_NONE);
  EXPECT_EQ(keyboard.GetCurrentKeyDown(), KEY_Q);

  Up(kKeyTable[KEY_S].scanCode);  // another key's release leaves it
  keyboard.Poll();
  EXPECT_EQ(keyboard.GetCurrentKeyDown(), KEY_Q);
  Up(kKeyTable[KEY_Q].scanCode);
  keyboard.Poll();
  // Only the release of the down key itself clears it to KEY_NONE.
  EXPECT_EQ(keyboard.GetCurrentKeyDown(), KEY_NONE);
}

TEST_F(KeyboardTest, AFailedReadReleasesEveryKeyAndTheNextGoodReadPressesHeldKeysAgain) {
  Down(kKeyTable[KEY_LSHIFT].scanCode);
  Down(kKeyTable[KEY_X].scanCode);
  keyboard.Poll();
  // The second poll moves both keys from 3 to 2, so the failed read below starts from held keys.
  keyboard.Poll();
  ASSERT_TRUE(keyboard.IsShiftDown());

  backend.keyboardReadable = false;
  keyboard.Poll();
  // A failed read zeroes all 256 states. It does not step them through 1, so nothing reads as
  // released.
  for (int scanCode = 0; scanCode < 256; ++scanCode) ASSERT_EQ(keyboard.GetScanCodeState(uint8_t(scanCode)), 0);
  EXPECT_FALSE(keyboard.IsShiftDown());
  EXPECT_EQ(keyboard.GetCurrentKeyDown(), KEY_LSHIFT);  // the current keys stay

  backend.keyboardReadable = true;
  // The states are all 0, so shift and X come back pressed. X's scan code (45) is above left
  // shift's (42), so X becomes the pressed current key.
  keyboard.Poll();
  EXPECT_TRUE(keyboard.IsKeyPressed(KEY_LSHIFT));
  EXPECT_TRUE(keyboard.IsKeyPressed(KEY_X));
  EXPECT_EQ(keyboard.GetCurrentKeyPressed(), KEY_X);
}

TEST_F(KeyboardTest, ModifiersReadEitherOfTheirTwoKeys) {
  struct Case {
    int code;
    bool shift, alt, ctrl;
  };
  const Case cases[] = {
      {KEY_LSHIFT, true, false, false},   {KEY_RSHIFT, true, false, false}, {KEY_LALT, false, true, false},
      {KEY_RALT, false, true, false},     {KEY_LCONTROL, false, false, true}, {KEY_RCONTROL, false, false, true},
      {KEY_LWIN, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kKeyTable[c.code].name);
    // Clearing the whole array leaves the previous case's key at state 1 after this poll. The
    // modifier queries must not count a released key as down.
    std::fill(std::begin(backend.keys), std::end(backend.keys), 0);
    Down(kKeyTable[c.code].scanCode);
    keyboard.Poll();
    // Each modifier query reads either its left or its right key. The Win key moves none of them.
    EXPECT_EQ(keyboard.IsShiftDown(), c.shift);
    EXPECT_EQ(keyboard.IsAltDown(), c.alt);
    EXPECT_EQ(keyboard.IsCtrlDown(), c.ctrl);
  }
}

TEST_F(KeyboardTest, CodesOutsideTheTableAreNeverDownAndNeverWaitedOn) {
  Down(kKeyTable[KEY_A].scanCode);
  keyboard.Poll();
  for (int code : {-1, 72, 256, 1000}) {
    EXPECT_FALSE(keyboard.IsKeyDown(code));
    EXPECT_FALSE(keyboard.IsKeyPressed(code));
    EXPECT_FALSE(keyboard.IsKeyReleased(code));
    EXPECT_FALSE(keyboard.ConsumeKeyPressed(code));
    // The wait returns at once for a code outside the table. No sleep or read reaches the backend,
    // as the empty call list below shows.
    keyboard.WaitKeyReleased(code);
  }
  // No poll ran, so A keeps the state 3 it had.
  EXPECT_TRUE(keyboard.IsKeyPressed(KEY_A));  // no poll was made
  EXPECT_TRUE(backend.Calls().empty());
}

TEST_F(KeyboardTest, WaitingForAReleaseSeesAKeyUpTheDesktopHasSent) {
  Down(kKeyTable[KEY_P].scanCode);
  keyboard.Poll();
  QueueKey(WindowEventType::KeyUp, kKeyTable[KEY_P].scanCode);
  LogRecorder log;
  // The queued key-up ends the wait without a timeout, so no warning line is logged.
  keyboard.WaitKeyReleased(KEY_P);
  EXPECT_TRUE(keyboard.IsKeyReleased(KEY_P));
  EXPECT_TRUE(log.Lines().empty());
  // The wait leaves the event in the queue rather than taking it away.
  EXPECT_EQ(backend.PendingEvents(), 1u);  // still queued for the platform
}

TEST_F(KeyboardTest, WaitingForAKeyThatStaysDownEndsAfterTwoSecondsWithOneLogLine) {
  Down(kKeyTable[KEY_P].scanCode);
  keyboard.Poll();
  LogRecorder log;
  uint64_t start = backend.ReadCounter();
  keyboard.WaitKeyReleased(KEY_P);
  // The elapsed time is the backend's counter ticks divided by its frequency. It must reach the
  // limit and overrun it by less than 50 ms.
  double waited = double(backend.ReadCounter() - start) / double(backend.CounterFrequency());
  EXPECT_GE(waited, DirectInputKeyboard::kWaitLimitSeconds);
  EXPECT_LT(waited, DirectInputKeyboard::kWaitLimitSeconds + 0.05);
  EXPECT_TRUE(keyboard.IsKeyDown(KEY_P));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].channel, "warning");
  // The single warning names the key in quotes.
  EXPECT_NE(log.Lines()[0].text.find("\"P\""), std::string::npos);
  // Every backend call made during the wait is a sleep of the wait's poll interval, so the wait
  // does nothing else through the backend.
  EXPECT_EQ(backend.CountCalls("Sleep " + std::to_string(DirectInputKeyboard::kWaitPollMilliseconds)),
            int(backend.Calls().size()));
}

TEST_F(KeyboardTest, WaitingEndsWhenTheKeyboardCannotBeRead) {
  Down(kKeyTable[KEY_P].scanCode);
  keyboard.Poll();
  backend.keyboardReadable = false;
  // The first read inside the wait fails and ends it with no sleep. That failed read also releases
  // every key, P included.
  keyboard.WaitKeyReleased(KEY_P);
  EXPECT_FALSE(keyboard.IsKeyDown(KEY_P));
  EXPECT_TRUE(backend.Calls().empty());
}

}  // namespace
