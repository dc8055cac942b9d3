/*
 * Checks a reader that turns JSON text into an id, a method and raw parameters, and the script
 * built from the id that answers the call. Tables and single cases pin down accepted text, error
 * messages and the nesting limit. The SameAsBefore tests then feed one text to this reader and to
 * its counterpart in namespace previous and compare the outcomes field by field. Their inputs are
 * corpus files, random records and mutations of both.
 */
#include "core/call_record.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "previous_call_record.hpp"

namespace zolva {
namespace {

struct Case {
  std::string text;
  const char* answer;  // nullptr: not a call record
};

// Folds both outcomes into one string so that a table row needs a single comparison. The check for
// a message uses EXPECT, since ASSERT can't be used in a function that returns a value.
std::string answerFor(const std::string& text) {
  const CallRecordResult r = readCallRecord(text);
  if (!r.ok) {
    EXPECT_FALSE(r.error.empty());
    return "not a call record";
  }
  return answerScript(r.record.id);
}

TEST(CallRecord, AnswersOrRefuses) {
  // Keys match in any case and the last duplicate wins, so id 1, Id 2, iD 3 answers for 3. A null
  // puts the id back to 0, which is also the id when the key is absent. The id must be an integer
  // literal that fits 64 signed bits: 7.0 and 7e0 are refused although their value is whole, and
  // 9223372036854775808 is one too large.
  const Case cases[] = {
      {R"({"id":7,"method":"nothing","params":[1,{"a":[2]}]})",
       "window._rpc[7].resolve(null); window._rpc[7] = undefined"},
      {"null", "window._rpc[0].resolve(null); window._rpc[0] = undefined"},
      {" \t\r\n{} \n", "window._rpc[0].resolve(null); window._rpc[0] = undefined"},
      {R"({"id":-3})", "window._rpc[-3].resolve(null); window._rpc[-3] = undefined"},
      {R"({"ID":5,"METHOD":"m","PARAMS":[]})", "window._rpc[5].resolve(null); window._rpc[5] = undefined"},
      {R"({"id":1,"Id":2,"iD":3})", "window._rpc[3].resolve(null); window._rpc[3] = undefined"},
      {R"({"id":9,"ID":null})", "window._rpc[0].resolve(null); window._rpc[0] = undefined"},
      {R"({"\u0069d":4})", "window._rpc[4].resolve(null); window._rpc[4] = undefined"},
      {"{\"\xc5\xbfx\":1,\"id\":8}", "window._rpc[8].resolve(null); window._rpc[8] = undefined"},
      {R"({"id":-0})", "window._rpc[0].resolve(null); window._rpc[0] = undefined"},
      {R"({"id":9223372036854775807})",
       "window._rpc[9223372036854775807].resolve(null); window._rpc[9223372036854775807] = undefined"},
      {R"({"id":-9223372036854775808})",
       "window._rpc[-9223372036854775808].resolve(null); window._rpc[-9223372036854775808] = undefined"},
      {R"({"method":null,"params":null,"other":{"x":[true,false,null,"\ud83d\ude00"]}})",
       "window._rpc[0].resolve(null); window._rpc[0] = undefined"},
      // not call records
      {"", nullptr},
      {"   ", nullptr},
      {R"({"id":"7"})", nullptr},
      {R"({"id":7.0})", nullptr},
      {R"({"id":7e0})", nullptr},
      {R"({"id":1E2})", nullptr},
      {R"({"id":9223372036854775808})", nullptr},
      {R"({"id":-9223372036854775809})", nullptr},
      {R"({"id":01})", nullptr},
      {R"({"id":.1})", nullptr},
      {R"({"id":1e})", nullptr},
      {R"({"id":-})", nullptr},
      {R"({"id":true})", nullptr},
      {R"({"method":1})", nullptr},
      {R"({"params":{}})", nullptr},
      {R"({"params":"x"})", nullptr},
      {"[1,2]", nullptr},
      {R"("just a string")", nullptr},
      {"hello world", nullptr},
      {"true", nullptr},
      {"42", nullptr},
      {R"({"id":1} x)", nullptr},
      {R"({"id":1}{})", nullptr},
      {R"({"id":1,})", nullptr},
      {R"({"params":[1,]})", nullptr},
      {R"({"id":1)", nullptr},
      {R"({id:1})", nullptr},
      {R"({'id':1})", nullptr},
      {"{\"id\":1,\"s\":\"a\nb\"}", nullptr},
      {R"({"s":"\x"})", nullptr},
      {R"({"s":"\u12"})", nullptr},
      {R"({"a":nul})", nullptr},
      {"nul", nullptr},
      {R"({"id":"x","bad":[})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(answerFor(c.text), c.answer ? c.answer : "not a call record");
  }
}

TEST(CallRecord, KeepsMethodAndRawParams) {
  // The raw literal hands the reader the escapes themselves. The method comes back decoded, while
  // parameters keep their source text: spaces around an element go, spaces inside it stay, and the
  // string keeps its quotes and backslash.
  const CallRecordResult r =
      readCallRecord(R"({"method":"a\"b\u00e9","params":[ 1 , {"x" : [2, "y"]} ,"s\"", null ]})");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.record.method, "a\"b\u00e9");
  EXPECT_EQ(r.record.params, (std::vector<std::string_view>{"1", R"({"x" : [2, "y"]})", R"("s\"")", "null"}));
}

TEST(CallRecord, SyntaxFaultsAreReportedBeforeTypeFaults) {
  EXPECT_EQ(readCallRecord("").error, "unexpected end of JSON input");
  // The id has the wrong type here too, but the stray z wins. The object fills offsets 0 to 9 and
  // the space is 10, which puts z at 11.
  EXPECT_EQ(readCallRecord(R"({"id":"x"} z)").error, "invalid character 'z' after top-level value at offset 11");
  EXPECT_EQ(readCallRecord(R"({"id":"x"})").error, "id: not a number");
}

TEST(CallRecord, DeepNestingNeitherOverflowsNorPasses) {
  const size_t depth = 200000;
  const std::string deep = R"({"params":[)" + std::string(depth, '[') + std::string(depth, ']') + "]}";
  EXPECT_FALSE(readCallRecord(deep).ok);
  // 5000 balanced arrays still have to pass, or a reader that rejects nesting outright would
  // satisfy the checks around this one.
  const std::string fine = R"({"id":2,"params":[)" + std::string(5000, '[') + std::string(5000, ']') + "]}";
  EXPECT_TRUE(readCallRecord(fine).ok);
  const std::string unclosed = std::string(300000, '[');
  EXPECT_FALSE(readCallRecord(unclosed).ok);
}

TEST(CallRecord, NestingUpToTheLimitIsReadAndOneMoreIsRefused) {
  // The prefix is 18 characters long, so the brackets start at offset 18. The outer object and the
  // params array don't use up the limit, since kMaxCallDepth further arrays are accepted inside
  // them.
  const auto nested = [](size_t depth) {
    return R"({"id":3,"params":[)" + std::string(depth, '[') + std::string(depth, ']') + "]}";
  };
  EXPECT_TRUE(readCallRecord(nested(kMaxCallDepth)).ok);
  // The element starts at offset 18; its last '[' is the one too many.
  EXPECT_EQ(readCallRecord(nested(kMaxCallDepth + 1)).error,
            "exceeded max depth at offset " + std::to_string(18 + kMaxCallDepth));
}

// The reader's fast paths change nothing: every input gives the result and
// the message of the reader before them.
class SameAsBefore : public testing::Test {
 protected:
  // The record is compared even when both readers refuse, so whatever a failed read leaves in it
  // must match too. A failed ASSERT leaves this function only; the caller's loop goes on to its
  // next text.
  static void expectSame(const std::string& text) {
    const CallRecordResult now = readCallRecord(text);
    const previous::CallRecordResult before = previous::readCallRecord(text);
    ASSERT_EQ(now.ok, before.ok) << text;
    ASSERT_EQ(now.error, before.error) << text;
    ASSERT_EQ(now.record.id, before.record.id) << text;
    ASSERT_EQ(now.record.method, before.record.method) << text;
    ASSERT_EQ(now.record.params.size(), before.record.params.size()) << text;
    for (size_t i = 0; i < now.record.params.size(); ++i) ASSERT_EQ(now.record.params[i], before.record.params[i]);
    ASSERT_EQ(answerScript(now.record.id), previous::answerScript(before.record.id));
  }
  static std::vector<std::string> corpus() {
    std::vector<std::string> texts;
    for (const auto& entry : std::filesystem::directory_iterator(ZOLVA_FUZZ_CORPUS "/call_record")) {
      std::stringstream content;
      // Binary mode keeps line endings and control bytes as they are on disk. An empty file adds
      // nothing to the stream, and str() then gives an empty text.
      content << std::ifstream(entry.path(), std::ios::binary).rdbuf();
      texts.push_back(content.str());
    }
    return texts;
  }
};

TEST_F(SameAsBefore, OnTheFuzzCorpus) {
  const std::vector<std::string> texts = corpus();
  // With no files the loop would compare nothing and still pass.
  ASSERT_FALSE(texts.empty());
  for (const std::string& text : texts) expectSame(text);
}

// Records built from pieces that meet the fast paths at every length and
// offset (plain runs around 8-byte words, escapes, control characters,
// keys in any case, long s), then cut, spliced and changed byte by byte.
TEST_F(SameAsBefore, OnRandomRecordsAndTheirMutations) {
  // The fixed seed lets a build repeat its random sequence. Mutations also depend on the corpus,
  // whose texts come first in seeds and draw from the same generator.
  std::mt19937_64 random(20270104);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const std::vector<std::string> keys = {"id",     "ID",           "Id",       "method",    "METHOD", "params",
                                         "Params", "para\\u006ds", "\\u0069d", "\xc5\xbfx", "x",      "paramsx",
                                         "i",      "methods",      "",         "k\\\"ey"};
  // Picked one byte at a time, so the multi-byte characters at the end get torn into invalid
  // UTF-8.
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789 .-\xc3\xa9\xe6\x8e\x8c";
  const std::vector<std::string> escapes = {"\\n",     "\\\"",     "\\\\",  "\\/", "\\u00e9", "\\ud83d\\ude00",
                                            "\\ud800", "\\udc00x", "\\u12", "\\q", "\t",      "\x01"};
  const auto text = [&] {
    std::string t = "\"";
    for (size_t n = pick(40); n-- > 0;)
      t += pick(8) ? std::string(1, plain[pick(plain.size())]) : escapes[pick(escapes.size())];
    return t + (pick(50) ? "\"" : "");
  };
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    // Past depth 3 the choice is limited to the four scalar cases, which ends the recursion.
    switch (depth > 3 ? pick(4) : pick(7)) {
      case 0:
        return text();
      case 1:
        return std::to_string(static_cast<int64_t>(random())) + (pick(5) ? "" : pick(2) ? ".5" : "e3");
      case 2:
        return std::vector<std::string>{"true", "false", "null", "nul", "-", "01"}[pick(6)];
      case 3:
        return std::to_string(pick(100));
      case 4: {
        std::string a = "[";
        for (size_t n = pick(5); n-- > 0;) a += value(depth + 1) + (n ? "," : "");
        return a + "]";
      }
      default: {
        std::string o = "{";
        for (size_t n = pick(5); n-- > 0;)
          o += "\"" + keys[pick(keys.size())] + "\":" + value(depth + 1) + (n ? "," : "");
        return o + "}";
      }
    }
  };
  const std::vector<std::string> spaces = {"", " ", "\n\t", "\r\n  "};
  std::vector<std::string> seeds = corpus();
  for (int i = 0; i < 20000; ++i) {
    std::string record = "{";
    for (size_t n = 1 + pick(5); n-- > 0;) {
      record += spaces[pick(4)] + "\"" + keys[pick(keys.size())] + "\"" + spaces[pick(4)] + ":" + spaces[pick(4)] +
                value(0) + spaces[pick(4)] + (n ? "," : "");
    }
    record += "}";
    seeds.push_back(std::move(record));
  }
  int inputs = 0;
  for (const std::string& seed : seeds) {
    expectSame(seed);
    for (int m = 0; m < 8; ++m, ++inputs) {
      std::string t = seed;
      // An empty text has no position to change, and pick(0) would divide by zero.
      if (t.empty()) t = "{}";
      const size_t at = pick(t.size());
      switch (pick(4)) {
        case 0:
          t.resize(at);
          break;
        case 1:
          t[at] = static_cast<char>(random());
          break;
        case 2:
          // The literal holds ten characters; index 10 is its terminator, so at times a NUL byte
          // is inserted.
          t.insert(at, 1, "\"\\{}[],: \x1f"[pick(11)]);
          break;
        default:
          t.erase(at, 1);
          break;
      }
      expectSame(t);
    }
  }
  // The 20000 generated records give exactly 160000 mutations, so going beyond that needs at least
  // one corpus text.
  EXPECT_GT(inputs, 160000);
}

}  // namespace
}  // namespace zolva
