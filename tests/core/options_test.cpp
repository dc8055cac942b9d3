/*
 * Checks readOptions on argument lists that let the program run and on lists that stop it with
 * help or an error, along with the usage text and the quoting of values in messages. The tests put
 * a program name in front of each list, because readOptions takes the words of the whole command
 * line. kUsage is the expected text both for usageText and for the output of a stopped run, so a
 * change to the wording has to be made there too.
 */
#include "core/options.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

const std::string kUsage =
    "Usage of Zolva.exe:\n"
    "  -admin\n"
    "    \t打开管理后台\n"
    "  -no-shortcut\n"
    "    \t不自动建快捷方式\n"
    "  -url string\n"
    "    \t打开指定网址（只接受 https）\n";

TEST(UsageText, HasTheSevenLinesInNameOrder) { EXPECT_EQ(usageText("Zolva.exe"), kUsage); }

// Holds the expected value of all three options, so a row also checks that those it doesn't set
// stay false or empty.
struct RunCase {
  std::vector<std::string> args;
  bool admin;
  bool noShortcut;
  std::string url;
};

// A switch takes a value only when joined with an equals sign. In "-admin", "false",
// "-no-shortcut" the word false is therefore the first non-option, and -no-shortcut is never read.
// Words after the end of reading aren't checked either, so -bogus after -- is no error.
TEST(ReadOptions, Runs) {
  const RunCase cases[] = {
      {{}, false, false, ""},
      {{"-admin"}, true, false, ""},
      {{"--admin"}, true, false, ""},
      {{"-admin=false"}, false, false, ""},
      {{"-admin=0"}, false, false, ""},
      {{"-admin=T"}, true, false, ""},
      {{"-admin", "false", "-no-shortcut"}, true, false, ""},  // a switch never takes the next word
      {{"-url", "-admin"}, false, false, "-admin"},            // -url takes the next word, whatever it is
      {{"-url=", "-admin"}, true, false, ""},
      {{"-url", ""}, false, false, ""},
      {{"-url=a=b"}, false, false, "a=b"},
      {{"--url", "https://x", "-url=https://y"}, false, false, "https://y"},  // the last one wins
      {{"-admin", "-admin=False"}, false, false, ""},
      {{"stray.txt", "-admin"}, false, false, ""},  // the first non-option ends reading
      {{"/admin"}, false, false, ""},
      {{"-", "-admin"}, false, false, ""},
      {{"--", "-admin"}, false, false, ""},
      {{"-no-shortcut", "-url", "https://z"}, false, true, "https://z"},
      {{"-no-shortcut", "--", "-bogus"}, false, true, ""},
  };
  for (const auto& c : cases) {
    // readOptions skips the first word. Read as an argument, it would be a non-option and end the
    // reading at once.
    std::vector<std::string> words = {"Zolva.exe"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(c.args));
    const OptionsResult r = readOptions(words);
    // The options are compared only after a Run outcome; otherwise the test ends and shows the
    // output.
    ASSERT_EQ(r.outcome, OptionsOutcome::Run) << r.output;
    EXPECT_EQ(r.options.admin, c.admin);
    EXPECT_EQ(r.options.noShortcut, c.noShortcut);
    EXPECT_EQ(r.options.url, c.url);
  }
}

struct StopCase {
  std::vector<std::string> args;
  OptionsOutcome outcome;
  std::string message;  // the line before the usage text; empty for help
};

// The first word that stops the reading decides: "-admin", "-h", "-bogus" gives help, while
// "-bogus", "-h" gives an error. Messages name an option with one dash even if two were typed, but
// a bad syntax message repeats the word as it came.
TEST(ReadOptions, StopsWithHelpOrAnError) {
  const StopCase cases[] = {
      {{"-h"}, OptionsOutcome::Help, ""},
      {{"-help"}, OptionsOutcome::Help, ""},
      {{"--help"}, OptionsOutcome::Help, ""},
      {{"--h=1"}, OptionsOutcome::Help, ""},
      {{"-help="}, OptionsOutcome::Help, ""},
      {{"-admin", "-h", "-bogus"}, OptionsOutcome::Help, ""},
      {{"-bogus", "-h"}, OptionsOutcome::Error, "flag provided but not defined: -bogus"},
      {{"-URL", "x"}, OptionsOutcome::Error, "flag provided but not defined: -URL"},
      {{"--Admin=1"}, OptionsOutcome::Error, "flag provided but not defined: -Admin"},
      {{"-url"}, OptionsOutcome::Error, "flag needs an argument: -url"},
      {{"--url"}, OptionsOutcome::Error, "flag needs an argument: -url"},
      {{"-admin=yes"}, OptionsOutcome::Error, "invalid boolean value \"yes\" for -admin: parse error"},
      {{"-no-shortcut="}, OptionsOutcome::Error, "invalid boolean value \"\" for -no-shortcut: parse error"},
      {{"-admin=\"q\\x\""}, OptionsOutcome::Error, "invalid boolean value \"\\\"q\\\\x\\\"\" for -admin: parse error"},
      {{"-admin=a\tb\x01\x7f"},
       OptionsOutcome::Error,
       "invalid boolean value \"a\\tb\\x01\\x7f\" for -admin: parse error"},
      {{"-admin=是\u00a0\u200b"},
       OptionsOutcome::Error,
       "invalid boolean value \"是\\u00a0\\u200b\" for -admin: parse error"},
      {{"---admin"}, OptionsOutcome::Error, "bad flag syntax: ---admin"},
      {{"-=x"}, OptionsOutcome::Error, "bad flag syntax: -=x"},
      {{"--=x"}, OptionsOutcome::Error, "bad flag syntax: --=x"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"Zolva.exe"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(c.args));
    const OptionsResult r = readOptions(words);
    EXPECT_EQ(r.outcome, c.outcome);
    // Help gives the usage text alone; an error puts its message line in front of the same text.
    EXPECT_EQ(r.output, c.message.empty() ? kUsage : c.message + "\n" + kUsage);
    EXPECT_EQ(r.exitStatus(), c.outcome == OptionsOutcome::Error ? 2 : 0);
  }
}

TEST(QuoteValue, EscapesLikeAGoQuotedString) {
  EXPECT_EQ(quoteValue(""), R"("")");
  EXPECT_EQ(quoteValue("\xff"), R"("\xff")");
  EXPECT_EQ(quoteValue("\r\n\a\b\f\v"), R"("\r\n\a\b\f\v")");
  EXPECT_EQ(quoteValue("\u0085x\U000E0001"), R"("\u0085x\U000e0001")");
  EXPECT_EQ(quoteValue("ü😀"), "\"ü😀\"");
}

}  // namespace
}  // namespace zolva
