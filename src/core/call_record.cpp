#include "call_record.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hex.hpp"
#include "utf.hpp"

namespace zolva {

namespace {

using Field = CallRecordField;

// Bytes that end a string's plain run: the quote, the backslash and the
// control characters.
constexpr bool endsPlainRun(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

// The bytes of a word (8 bytes, in memory order) that end a plain run, as
// the high bit of each: exact, with no carry from one byte into the next.
constexpr uint64_t plainRunEnds(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  constexpr uint64_t kHigh = 0x8080808080808080;
  const auto zeroBytes = [](uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); };
  const uint64_t controls = ~(((w & kLow7) + 0x6060606060606060) | w) & kHigh;
  return zeroBytes(w ^ 0x2222222222222222) | zeroBytes(w ^ 0x5C5C5C5C5C5C5C5C) | controls;
}

// The index, in memory order, of the first byte marked in `ends`.
constexpr size_t firstMarked(uint64_t ends) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(std::countr_zero(ends)) / 8;
  } else {
    return static_cast<size_t>(std::countl_zero(ends)) / 8;
  }
}

// What each one-letter escape (after the backslash) stands for; 0 where
// there is none.
constexpr std::array<char, 128> kEscaped = [] {
  std::array<char, 128> table{};
  table['"'] = '"';
  table['\\'] = '\\';
  table['/'] = '/';
  table['b'] = '\b';
  table['f'] = '\f';
  table['n'] = '\n';
  table['r'] = '\r';
  table['t'] = '\t';
  return table;
}();

// Each byte's value as a hexadecimal digit, -1 where it is none.
constexpr std::array<int8_t, 256> kHexDigits = [] {
  std::array<int8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
               : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
               : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                      : int8_t{-1};
  }
  return table;
}();

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  CallRecordResult read() {
    CallRecordResult result;
    skipSpace();
    if (atEnd()) return failed("unexpected end of JSON input");
    const char c = s_[pos_];
    if (c == '{') {
      if (!readObject(result.record)) return failed();
    } else if (c == 'n' && s_.substr(pos_, 4) == "null") {
      pos_ += 4;
    } else {
      // "number" is also picked for characters that start no value, but skipValue fails on those
      // first, so the wrong word is never reported.
      const char* kind = c == '[' ? "array" : c == '"' ? "string" : (c == 't' || c == 'f') ? "bool" : "number";
      if (!skipValue()) return failed();
      typeError(std::string("cannot read ") + kind + " as a call record");
    }
    skipSpace();
    if (!atEnd()) return failed(invalidCharacter("after top-level value"));
    // Looked at only after the whole text has been read: {"id":"x" without its closing brace
    // reports the unexpected end, not the type of id.
    if (!typeError_.empty()) return failed(typeError_);
    result.ok = true;
    return result;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
  std::string error_;
  std::string typeError_;       // reported only when the text is valid JSON
  std::vector<uint64_t> deep_;  // skipValue's levels past the 64th

  bool atEnd() const { return pos_ >= s_.size(); }

  // Builds a fresh result, so a half-filled record never reaches the caller. Without a message it
  // reports the fault stored by fail().
  CallRecordResult failed(std::string message = {}) {
    CallRecordResult r;
    r.error = message.empty() ? error_ : std::move(message);
    return r;
  }

  // The error paths run at most once a record: kept out of the way of the
  // paths that run for every byte.
  [[gnu::cold, gnu::noinline]] bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  [[gnu::cold, gnu::noinline]] void typeError(std::string message) {
    if (typeError_.empty()) typeError_ = std::move(message);
  }

  [[gnu::cold, gnu::noinline]] std::string invalidCharacter(const char* context) const {
    const char c = s_[pos_];
    std::string shown;
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      shown = "\\x" + toHex(static_cast<unsigned char>(c), 2);
    } else {
      shown = c;
    }
    return "invalid character '" + shown + "' " + context + " at offset " + std::to_string(pos_);
  }

  [[gnu::cold, gnu::noinline]] bool failAtCharacter(const char* context) {
    if (atEnd()) return fail("unexpected end of JSON input");
    return fail(invalidCharacter(context));
  }

  // Called between every two tokens, mostly with no space to skip: inlined
  // at every call, also where the program is built for size.
  [[gnu::always_inline]] void skipSpace() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c > ' ' || (c != ' ' && c != '\t' && c != '\n' && c != '\r')) break;
      ++pos_;
    }
  }

  // Where the plain run of a string's bytes that starts at `from` ends (at a
  // quote, a backslash, a control character or the end): a few bytes one by
  // one, then 16 or 8 at a time. `closed` tells whether it ended at a quote.
  [[gnu::always_inline]] size_t plainRunEnd(size_t from, bool& closed) const {
    const char* p = s_.data();
    const size_t n = s_.size();
    size_t i = from;
    // Keys and short values end within their first bytes: looked at one by
    // one, they need no wide load.
    for (const size_t first = std::min(n, from + 4); i < first; ++i) {
      if (endsPlainRun(p[i])) {
        closed = p[i] == '"';
        return i;
      }
    }
#if defined(__SSE2__)
    // x64's baseline instructions: 16 bytes at a time.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i quotes = _mm_cmpeq_epi8(v, quote);
      const __m128i ends = _mm_or_si128(_mm_or_si128(quotes, _mm_cmpeq_epi8(v, backslash)),
                                        _mm_cmpeq_epi8(_mm_min_epu8(v, lastControl), v));
      if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends))) {
        const int at = std::countr_zero(mask);
        closed = (static_cast<unsigned>(_mm_movemask_epi8(quotes)) >> at & 1) != 0;
        return i + static_cast<size_t>(at);
      }
    }
#endif
    for (uint64_t w; i + 8 <= n; i += 8) {
      std::memcpy(&w, p + i, 8);
      if (const uint64_t ends = plainRunEnds(w)) {
        i += firstMarked(ends);
        closed = p[i] == '"';
        return i;
      }
    }
    while (i < n && !endsPlainRun(p[i])) ++i;
    closed = i < n && p[i] == '"';
    return i;
  }

  static int hexDigit(char c) { return kHexDigits[static_cast<unsigned char>(c)]; }

  [[gnu::always_inline]] bool readHex4(char32_t& value) {
    if (s_.size() - pos_ >= 4) {
      const int a = hexDigit(s_[pos_]);
      const int b = hexDigit(s_[pos_ + 1]);
      const int c = hexDigit(s_[pos_ + 2]);
      const int d = hexDigit(s_[pos_ + 3]);
      if ((a | b | c | d) >= 0) {
        value = static_cast<char32_t>(a << 12 | b << 8 | c << 4 | d);
        pos_ += 4;
        return true;
      }
    }
    // Cut short or not hexadecimal: the message says where.
    value = 0;
    for (int k = 0; k < 4; ++k, ++pos_) {
      if (atEnd()) return fail("unexpected end of JSON input");
      const int d = hexDigit(s_[pos_]);
      if (d < 0) return failAtCharacter("in \\u hexadecimal character escape");
      value = value << 4 | static_cast<char32_t>(d);
    }
    return true;
  }

  // Reads a string at pos_ (a '"'); decodes it into `out` when given. Most
  // strings are one plain run: read here; the others go on in readEscapes.
  [[gnu::always_inline]] bool readString(std::string* out) {
    bool closed;
    const size_t end = plainRunEnd(pos_ + 1, closed);
    if (out) out->append(s_.data() + pos_ + 1, end - pos_ - 1);
    pos_ = end;
    if (closed) [[likely]] {
      ++pos_;
      return true;
    }
    return readEscapes(out);
  }

  // The rest of a string from pos_, where its first plain run ended: an
  // escape, then the next plain run, until the closing quote.
  [[gnu::noinline]] bool readEscapes(std::string* out) {
    for (;;) {
      if (atEnd()) return fail("unexpected end of JSON input");
      if (s_[pos_] != '\\') return failAtCharacter("in string literal");
      ++pos_;
      if (atEnd()) return fail("unexpected end of JSON input");
      const char e = s_[pos_++];
      if (e == 'u') {
        char32_t cp;
        if (!readHex4(cp)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF && pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
          const size_t save = pos_;
          pos_ += 2;
          char32_t low;
          if (!readHex4(low)) return false;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else {
            pos_ = save;  // the next escape stands on its own
          }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        if (out) appendUtf8(*out, cp);
      } else {
        const char plain =
            static_cast<unsigned char>(e) < kEscaped.size() ? kEscaped[static_cast<unsigned char>(e)] : 0;
        if (!plain) {
          --pos_;
          return failAtCharacter("in string escape code");
        }
        if (out) *out += plain;
      }
      // Plain bytes up to the next quote, backslash or control.
      bool closed;
      const size_t start = pos_;
      pos_ = plainRunEnd(pos_, closed);
      if (out) out->append(s_.data() + start, pos_ - start);
      if (closed) {
        ++pos_;
        return true;
      }
    }
  }

  static bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

  [[gnu::always_inline]] bool readDigits() {
    if (atEnd() || !isDigit(s_[pos_])) return failAtCharacter("in numeric literal");
    const char* p = s_.data();
    const size_t n = s_.size();
    size_t i = pos_ + 1;
    while (i < n && isDigit(p[i])) ++i;
    pos_ = i;
    return true;
  }

  // Reads a number; `integral` tells whether it had no fraction or exponent.
  [[gnu::always_inline]] bool readNumber(bool& integral) {
    integral = true;
    if (s_[pos_] == '-') ++pos_;
    if (!atEnd() && s_[pos_] == '0') {
      ++pos_;
    } else if (!readDigits()) {
      return false;
    }
    if (!atEnd() && s_[pos_] == '.') {
      ++pos_;
      integral = false;
      if (!readDigits()) return false;
    }
    if (!atEnd() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      integral = false;
      if (!atEnd() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!readDigits()) return false;
    }
    return true;
  }

  [[gnu::always_inline]] bool readLiteral() {
    const char c = s_[pos_];
    const size_t left = s_.size() - pos_;
    const char* at = s_.data() + pos_;
    // Compared at a size the compiler knows, so with no call.
    if ((c == 't' && left >= 4 && std::memcmp(at, "true", 4) == 0) ||
        (c == 'n' && left >= 4 && std::memcmp(at, "null", 4) == 0)) {
      pos_ += 4;
      return true;
    }
    if (c == 'f' && left >= 5 && std::memcmp(at, "false", 5) == 0) {
      pos_ += 5;
      return true;
    }
    return failInLiteral();
  }

  // Not a literal, or one cut short or misspelt: the message says where.
  [[gnu::cold, gnu::noinline]] bool failInLiteral() {
    const char c = s_[pos_];
    using namespace std::string_view_literals;
    const std::string_view word = c == 't' ? "true"sv : c == 'f' ? "false"sv : c == 'n' ? "null"sv : ""sv;
    if (!word.empty()) {
      for (size_t k = 1; k < word.size(); ++k) {
        if (pos_ + k >= s_.size()) {
          pos_ = s_.size();
          return fail("unexpected end of JSON input");
        }
        if (s_[pos_ + k] != word[k]) {
          pos_ += k;
          return failAtCharacter("in literal");
        }
      }
      pos_ += word.size();
      return true;
    }
    return failAtCharacter("looking for beginning of value");
  }

  [[gnu::noinline]] bool readEscapedKey(Field* field) {
    std::string key;
    if (!readString(field ? &key : nullptr)) return false;
    if (field) *field = callRecordField(key);
    return true;
  }

  // After the object's '{' or a ',': a key string, then ':'. The field it
  // names goes to `field` when given. A key without escapes, as nearly all
  // are, is matched where it stands.
  [[gnu::always_inline]] bool readKey(Field* field) {
    skipSpace();
    if (atEnd() || s_[pos_] != '"') return failAtCharacter("looking for beginning of object key string");
    bool closed;
    const size_t end = plainRunEnd(pos_ + 1, closed);
    if (closed) [[likely]] {
      if (field) *field = callRecordField(s_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
    } else if (!readEscapedKey(field)) {
      return false;
    }
    skipSpace();
    if (atEnd() || s_[pos_] != ':') return failAtCharacter("after object key");
    ++pos_;
    return true;
  }

  // Validates one value of any depth with an explicit stack.
  bool skipValue() {
    // Whether each level still open is an object (else an array), a bit a
    // level: the first 64 in a register, deeper ones on the heap (deep_), so
    // that the stack use does not grow with the input.
    uint64_t shallow = 0;
    std::vector<uint64_t>& deep = deep_;
    size_t depth = 0;
    bool inObject = false;  // the innermost open level's kind
    const auto setKind = [&](size_t level, bool object) {
      uint64_t& word = level < 64 ? shallow : deep[level / 64 - 1];
      const uint64_t bit = uint64_t{1} << (level % 64);
      word = object ? word | bit : word & ~bit;
    };
    const auto kindOf = [&](size_t level) {
      return ((level < 64 ? shallow : deep[level / 64 - 1]) >> (level % 64) & 1) != 0;
    };
    for (;;) {
      skipSpace();
      if (atEnd()) return fail("unexpected end of JSON input");
      const char c = s_[pos_];
      if (c == '"') {
        if (!readString(nullptr)) return false;
      } else if (c == '{' || c == '[') {
        if (depth >= kMaxCallDepth) return fail("exceeded max depth at offset " + std::to_string(pos_));
        ++pos_;
        skipSpace();
        const char close = c == '{' ? '}' : ']';
        if (!atEnd() && s_[pos_] == close) {
          ++pos_;
        } else {
          inObject = c == '{';
          if (depth % 64 == 0 && depth >= 64 && deep.size() < depth / 64) {
            if (deep.empty()) deep.reserve(kMaxCallDepth / 64 + 1);  // once: no growing on the way down
            deep.push_back(0);
          }
          setKind(depth, inObject);
          ++depth;
          if (inObject && !readKey(nullptr)) return false;
          continue;
        }
      } else if (c == '-' || isDigit(c)) {
        bool integral;
        if (!readNumber(integral)) return false;
      } else if (!readLiteral()) {
        return false;
      }
      // A value is complete: close what it completes, or move to the next.
      for (;;) {
        if (depth == 0) return true;
        skipSpace();
        if (atEnd()) return fail("unexpected end of JSON input");
        const char d = s_[pos_];
        if (d == ',') {
          ++pos_;
          if (inObject && !readKey(nullptr)) return false;
          break;
        }
        if (d == (inObject ? '}' : ']')) {
          ++pos_;
          if (--depth > 0) inObject = kindOf(depth - 1);
          continue;
        }
        return failAtCharacter(inObject ? "after object key:value pair" : "after array element");
      }
    }
  }

  bool atNull() const { return s_.substr(pos_, 4) == "null"; }

  bool readId(int64_t& id) {
    const size_t start = pos_;
    const char c = s_[pos_];
    if (c != '-' && (c < '0' || c > '9')) {
      // The value must still be valid JSON; a syntax fault in it outranks the type error noted
      // next.
      if (!skipValue()) return false;
      typeError("id: not a number");
      return true;
    }
    bool integral;
    if (!readNumber(integral)) return false;
    const std::string_view digits = s_.substr(start, pos_ - start);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports overflow in `ec`. The `integral` test also refuses 1.0 and 1e3, although
    // their values are whole.
    if (!integral || ec != std::errc() || end != digits.data() + digits.size()) {
      typeError("id: number " + std::string(digits) + " is not a 64-bit integer");
    } else {
      id = value;
    }
    return true;
  }

  bool readParams(std::vector<std::string_view>& params) {
    params.clear();
    if (s_[pos_] != '[') {
      if (!skipValue()) return false;
      typeError("params: not an array");
      return true;
    }
    ++pos_;
    skipSpace();
    if (!atEnd() && s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      skipSpace();
      const size_t start = pos_;
      if (!skipValue()) return false;
      params.emplace_back(s_.substr(start, pos_ - start));
      skipSpace();
      if (atEnd()) return fail("unexpected end of JSON input");
      if (s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      if (s_[pos_] != ',') return failAtCharacter("after array element");
      ++pos_;
    }
  }

  bool readObject(CallRecord& record) {
    ++pos_;
    skipSpace();
    if (!atEnd() && s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      Field field = Field::None;
      if (!readKey(&field)) return false;
      skipSpace();
      if (atEnd()) return fail("unexpected end of JSON input");
      if (field != Field::None && atNull()) {
        // null leaves the field missing, also after an earlier occurrence.
        pos_ += 4;
        if (field == Field::Id) record.id = 0;
        if (field == Field::Method) record.method.clear();
        if (field == Field::Params) record.params.clear();
      } else if (field == Field::Id) {
        if (!readId(record.id)) return false;
      } else if (field == Field::Method) {
        if (s_[pos_] == '"') {
          record.method.clear();
          if (!readString(&record.method)) return false;
        } else {
          if (!skipValue()) return false;
          typeError("method: not a string");
        }
      } else if (field == Field::Params) {
        if (!readParams(record.params)) return false;
      } else if (!skipValue()) {
        return false;
      }
      skipSpace();
      if (atEnd()) return fail("unexpected end of JSON input");
      if (s_[pos_] == '}') {
        ++pos_;
        return true;
      }
      if (s_[pos_] != ',') return failAtCharacter("after object key:value pair");
      ++pos_;
    }
  }
};

}  // namespace

// The result owns copies of its strings, so `text` needs to stay valid only during the call.
CallRecordResult readCallRecord(std::string_view text) { return Reader(text).read(); }

std::string answerScript(int64_t id) {
  constexpr std::string_view kOpen = "window._rpc[";
  constexpr std::string_view kMiddle = "].resolve(null); window._rpc[";
  constexpr std::string_view kClose = "] = undefined";
  char digits[20];  // INT64_MIN's
  const size_t d = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, id).ptr - digits);
  std::string script(kOpen.size() + kMiddle.size() + kClose.size() + 2 * d, '\0');
  char* out = script.data();
  for (const std::string_view part :
       {kOpen, std::string_view(digits, d), kMiddle, std::string_view(digits, d), kClose}) {
    out = std::copy(part.begin(), part.end(), out);
  }
  return script;
}

}  // namespace zolva
