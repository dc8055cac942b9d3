// The page bridge through the real executable: echoes, answers in order from
// the message loop, diagnostics, and permission answers.
#include <gtest/gtest.h>

#include "wine_rig.hpp"

namespace {

using rig::Case;

// Keeps the log lines that begin with one of four prefixes, in their original order, so that the
// test can compare the whole sequence and not only what is present. rfind with position 0 is a
// test for a prefix.
std::vector<std::string> bridgeLines(const rig::Outcome& o) {
  std::vector<std::string> out;
  for (const auto& l : o.stub) {
    if (l.rfind("Page.", 0) == 0 || l.rfind("WebView.PostWebMessageAsString", 0) == 0 ||
        l.rfind("WebView.ExecuteScript", 0) == 0 || l.rfind("PermissionArgs.", 0) == 0) {
      out.push_back(l);
    }
  }
  return out;
}

TEST(Bridge, EchoesAtOnceAndAnswersFromTheLoopInOrder) {
  Case c("bridge_messages");
  c.installRuntime();
  // The plus sign puts a message in the same turn as the one before it, so null has no turn line
  // of its own below.
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut",
                        .pageScript = "message {\"id\":7,\"method\":\"none\",\"params\":[1,\"two\"]}\n"
                                      "message {\"ID\":-3}\n"
                                      "+message null\n"
                                      "message hello\n"
                                      "nonstring\n"
                                      "message {\"id\":\"9\"}\n"
                                      "message a\\ud800b\n"
                                      "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  // An echo follows its message at once, but answers wait for the message loop: in turn 2 both
  // echoes come before either answer. The key "ID" is accepted as an id, and null is answered with
  // id 0. Text that is not valid JSON, or whose id is a string, is echoed without an answer. The
  // message that is not a string is not even echoed.
  const std::vector<std::string> expected = {
      "Page.turn 1",
      "Page.message {\"id\":7,\"method\":\"none\",\"params\":[1,\"two\"]}",
      "WebView.PostWebMessageAsString {\"id\":7,\"method\":\"none\",\"params\":[1,\"two\"]}",
      rig::answerLine("7"),
      "Page.turn 2",
      "Page.message {\"ID\":-3}",
      "WebView.PostWebMessageAsString {\"ID\":-3}",
      "Page.message null",
      "WebView.PostWebMessageAsString null",
      rig::answerLine("-3"),  // both answered on the first notification
      rig::answerLine("0"),
      "Page.turn 3",
      "Page.message hello",
      "WebView.PostWebMessageAsString hello",
      "Page.turn 4",
      "Page.message (not a string)",
      "Page.turn 5",
      "Page.message {\"id\":\"9\"}",
      "WebView.PostWebMessageAsString {\"id\":\"9\"}",
      "Page.turn 6",
      "Page.message a\\ud800b",
      "WebView.PostWebMessageAsString a\\ud800b",
      "Page.turn 7",
      "Page.close",
  };
  EXPECT_EQ(bridgeLines(o), expected);
  // One line for each message that got no answer, in the order they were sent: hello, the
  // non-string, the id "9" and the text with the lone surrogate. The non-string is reported just
  // as empty input would be.
  const auto lines = rig::diagnostics(o.stderrText);
  ASSERT_EQ(lines.size(), 4u) << o.stderrText;
  EXPECT_EQ(lines[0], "invalid RPC message: invalid character 'h' looking for beginning of value at offset 0");
  EXPECT_EQ(lines[1], "invalid RPC message: unexpected end of JSON input");
  EXPECT_EQ(lines[2], "invalid RPC message: id: not a number");
  EXPECT_EQ(lines[3], "invalid RPC message: invalid character 'a' looking for beginning of value at offset 0");
}

// The built-in shop address stays one of our own even when -url names another, and the path does
// not matter. The third request fails on its origin; the last three come from our own origins but
// ask for other kinds.
TEST(Bridge, ClipboardReadOnlyForOurOwnPages) {
  Case c("bridge_permissions");
  c.installRuntime();
  const auto o = c.run({.commandLine = "Zolva.exe -no-shortcut -url https://custom.example:8443/start",
                        .pageScript = "permission 6 https://shop.zolva.example/x\n"
                                      "permission 6 https://custom.example:8443/other\n"
                                      "permission 6 https://evil.example/\n"
                                      "permission 2 https://shop.zolva.example/\n"
                                      "permission 1 https://custom.example:8443/\n"
                                      "permission -1 https://shop.zolva.example/\n"
                                      "close\n"});
  EXPECT_EQ(o.exitCode, 0);
  std::vector<std::string> states;
  for (const auto& l : o.stub) {
    // 25 is the length of the prefix with its trailing space, which leaves just the state.
    if (l.rfind("PermissionArgs.put_State ", 0) == 0) states.push_back(l.substr(25));
  }
  EXPECT_EQ(states, (std::vector<std::string>{"1", "1", "0", "0", "0", "0"}));
}

}  // namespace
