/*
 * Runs JSON texts through readCallRecord and checks either the script that answerScript builds
 * from the record's id or a refusal. The table test goes through answerFor, which folds both
 * outcomes into one string, so a single comparison covers accepted and refused input. The other
 * tests look at what that script doesn't show: the method, the raw parameter texts, the order in
 * which faults are reported and how deep arrays may nest.
 */
#include "core/call_record.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

struct Case {
  std::string text;
  const char* answer;  // nullptr: not a call record
};

// A refusal comes back as one fixed text, so a table row can't tell why its input was refused. The
// script is built from the id alone, so a wrongly read method or params would go unnoticed here.
std::string answerFor(const std::string& text) {
  const CallRecordResult r = readCallRecord(text);
  if (!r.ok) {
    EXPECT_FALSE(r.error.empty());
    return "not a call record";
  }
  return answerScript(r.record.id);
}

// Key names match whatever their case and the last match wins, so {"id":1,"Id":2,"iD":3} answers
// call 3, and {"id":9,"ID":null} answers call 0. An id has to be a signed 64-bit whole number with
// no fraction or exponent: 9223372036854775807 passes, one more is refused, and so is 7.0.
TEST(CallRecord, AnswersOrRefuses) {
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
    // The null answer is swapped for text first, because comparing a std::string with a null
    // pointer is undefined.
    EXPECT_EQ(answerFor(c.text), c.answer ? c.answer : "not a call record");
  }
}

// The method is decoded, but a parameter keeps its source text: "s\"" keeps its backslash and the
// object its inner blanks. Only the blanks around an element are dropped.
TEST(CallRecord, KeepsMethodAndRawParams) {
  const CallRecordResult r =
      readCallRecord(R"({"method":"a\"b\u00e9","params":[ 1 , {"x" : [2, "y"]} ,"s\"", null ]})");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.record.method, "a\"b\u00e9");
  EXPECT_EQ(r.record.params, (std::vector<std::string>{"1", R"({"x" : [2, "y"]})", R"("s\"")", "null"}));
}

// With two faults in one text, the stray z at offset 11, counted from 0, is reported and the wrong
// id type is not.
TEST(CallRecord, SyntaxFaultsAreReportedBeforeTypeFaults) {
  EXPECT_EQ(readCallRecord("").error, "unexpected end of JSON input");
  EXPECT_EQ(readCallRecord(R"({"id":"x"} z)").error, "invalid character 'z' after top-level value at offset 11");
  EXPECT_EQ(readCallRecord(R"({"id":"x"})").error, "id: not a number");
}

// The nesting limit may lie anywhere between 5,000 and 200,000 arrays.
TEST(CallRecord, DeepNestingNeitherOverflowsNorPasses) {
  const size_t depth = 200000;
  const std::string deep = R"({"params":[)" + std::string(depth, '[') + std::string(depth, ']') + "]}";
  EXPECT_FALSE(readCallRecord(deep).ok);
  const std::string fine = R"({"id":2,"params":[)" + std::string(5000, '[') + std::string(5000, ']') + "]}";
  EXPECT_TRUE(readCallRecord(fine).ok);
  // Without closing brackets the reader has to give up on the way down.
  const std::string unclosed = std::string(300000, '[');
  EXPECT_FALSE(readCallRecord(unclosed).ok);
}

}  // namespace
}  // namespace zolva
