#include "core/command_line.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

using Words = std::vector<std::string>;

struct SplitCase {
  const char* line;
  Words words;
};

TEST(SplitCommandLine, FollowsTheProgramConvention) {
  const SplitCase cases[] = {
      {R"(Zolva.exe)", {"Zolva.exe"}},
      {"  a\t b  ", {"a", "b"}},
      {R"("C:\Program Files\Zolva.exe" -admin)", {R"(C:\Program Files\Zolva.exe)", "-admin"}},
      {R"(a\\b c)", {R"(a\\b)", "c"}},   // backslashes not before a quote are literal
      {R"(a\"b)", {R"(a"b)"}},           // odd run: literal quote
      {R"(a\\"b c")", {R"(a\b c)"}},     // even run: half, then quoting
      {R"(a\\\"b)", {R"(a\"b)"}},        // 3 -> 1 and a literal quote
      {R"("a""b c")", {R"(a"b)", "c"}},  // "" inside quotes: literal, quoting ends
      {R"("a""b" c)", {R"(a"b c)"}},     // ...and the next quote starts it again
      {R"(x "" y)", {"x", "", "y"}},     // an empty quoted word
      {R"(x -url "")", {"x", "-url", ""}},
      {R"("unterminated)", {"unterminated"}},
      {R"(trailing\\)", {R"(trailing\\)"}},
      {"", {}},
      {"   ", {}},
      {"prog 掌柜 \"管理 后台\"", {"prog", "掌柜", "管理 后台"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(splitCommandLine(c.line), c.words);
  }
}

struct EncodeCase {
  const char* item;
  const char* encoded;
};

TEST(EncodeArgument, QuotesOnlyWhatNeedsIt) {
  const EncodeCase cases[] = {
      {"", R"("")"},
      {"-Command", "-Command"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {R"(a"b)", R"(a\"b)"},
      {R"(a\b)", R"(a\b)"},
      {R"(a\\"b)", R"(a\\\\\"b)"},  // 2 backslashes before a quote: 5, then the quote
      {R"(a b\)", R"("a b\\")"},    // trailing run doubled before the closing quote
      {R"(a b\\)", R"("a b\\\\")"},
      {R"(no space\)", R"("no space\\")"},
      {R"(x\)", R"(x\)"},  // no quotes: a trailing run stays single
      {R"(say "hi" \\ now)", R"("say \"hi\" \\ now")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(encodeArgument(c.item), c.encoded);
  }
}

TEST(EncodeCommandLine, SplitsBackToTheSameItems) {
  const Words items = {"powershell.exe",     "",      R"(C:\a b\)", R"(q"u\"o\\te)", "\t",
                       R"(\\server\share\)", "掌 柜", R"(end\\\)"};
  EXPECT_EQ(splitCommandLine(encodeCommandLine(items)), items);
}

}  // namespace
}  // namespace zolva
