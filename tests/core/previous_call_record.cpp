// The call-record reader as it was before its fast paths, kept word for
// word (but for its namespace) so that tests can check that the current
// reader gives the same results and the same messages for every input.
#include "previous_call_record.hpp"

#include <charconv>

#include "core/hex.hpp"
#include "core/utf.hpp"

namespace zolva::previous {

namespace {

constexpr size_t kMaxDepth = 10000;

enum class Field { None, Id, Method, Params };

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
      const char* kind = c == '[' ? "array" : c == '"' ? "string" : (c == 't' || c == 'f') ? "bool" : "number";
      if (!skipValue()) return failed();
      typeError(std::string("cannot read ") + kind + " as a call record");
    }
    skipSpace();
    if (!atEnd()) return failed(invalidCharacter("after top-level value"));
    if (!typeError_.empty()) return failed(typeError_);
    result.ok = true;
    return result;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
  std::string error_;
  std::string typeError_;  // reported only when the text is valid JSON

  bool atEnd() const { return pos_ >= s_.size(); }

  CallRecordResult failed(std::string message = {}) {
    CallRecordResult r;
    r.error = message.empty() ? error_ : std::move(message);
    return r;
  }

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  void typeError(std::string message) {
    if (typeError_.empty()) typeError_ = std::move(message);
  }

  std::string invalidCharacter(const char* context) const {
    const char c = s_[pos_];
    std::string shown;
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      shown = "\\x" + toHex(static_cast<unsigned char>(c), 2);
    } else {
      shown = c;
    }
    return "invalid character '" + shown + "' " + context + " at offset " + std::to_string(pos_);
  }

  bool failAtCharacter(const char* context) {
    if (atEnd()) return fail("unexpected end of JSON input");
    return fail(invalidCharacter(context));
  }

  void skipSpace() {
    while (!atEnd()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool readHex4(char32_t& value) {
    value = 0;
    for (int k = 0; k < 4; ++k, ++pos_) {
      if (atEnd()) return fail("unexpected end of JSON input");
      const int d = hexDigit(s_[pos_]);
      if (d < 0) return failAtCharacter("in \\u hexadecimal character escape");
      value = value << 4 | static_cast<char32_t>(d);
    }
    return true;
  }

  // Reads a string at pos_ (a '"'); decodes it into `out` when given.
  bool readString(std::string* out) {
    ++pos_;
    for (;;) {
      // Fast path: plain bytes up to the next quote, backslash or control.
      const size_t start = pos_;
      while (!atEnd()) {
        const auto c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      if (out) out->append(s_.substr(start, pos_ - start));
      if (atEnd()) return fail("unexpected end of JSON input");
      const char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return failAtCharacter("in string literal");
      ++pos_;
      if (atEnd()) return fail("unexpected end of JSON input");
      const char e = s_[pos_++];
      char plain = 0;
      switch (e) {
        case '"':
          plain = '"';
          break;
        case '\\':
          plain = '\\';
          break;
        case '/':
          plain = '/';
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'u': {
          char32_t cp;
          if (!readHex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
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
          continue;
        }
        default:
          --pos_;
          return failAtCharacter("in string escape code");
      }
      if (out) *out += plain;
    }
  }

  bool readDigits() {
    if (atEnd() || s_[pos_] < '0' || s_[pos_] > '9') return failAtCharacter("in numeric literal");
    while (!atEnd() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return true;
  }

  // Reads a number; `integral` tells whether it had no fraction or exponent.
  bool readNumber(bool& integral) {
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

  bool readLiteral() {
    for (std::string_view word : {"true", "false", "null"}) {
      if (word[0] != s_[pos_]) continue;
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

  // After the object's '{' or a ',': a key string, then ':'.
  bool readKey(std::string* key) {
    skipSpace();
    if (atEnd() || s_[pos_] != '"') return failAtCharacter("looking for beginning of object key string");
    if (!readString(key)) return false;
    skipSpace();
    if (atEnd() || s_[pos_] != ':') return failAtCharacter("after object key");
    ++pos_;
    return true;
  }

  // Validates one value of any depth with an explicit stack.
  bool skipValue() {
    std::string open;  // '{' or '[' per level still open
    for (;;) {
      skipSpace();
      if (atEnd()) return fail("unexpected end of JSON input");
      const char c = s_[pos_];
      if (c == '{' || c == '[') {
        if (open.size() >= kMaxDepth) return fail("exceeded max depth at offset " + std::to_string(pos_));
        ++pos_;
        skipSpace();
        const char close = c == '{' ? '}' : ']';
        if (!atEnd() && s_[pos_] == close) {
          ++pos_;
        } else {
          open += c;
          if (c == '{' && !readKey(nullptr)) return false;
          continue;
        }
      } else if (c == '"') {
        if (!readString(nullptr)) return false;
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        bool integral;
        if (!readNumber(integral)) return false;
      } else if (!readLiteral()) {
        return false;
      }
      // A value is complete: close what it completes, or move to the next.
      for (;;) {
        if (open.empty()) return true;
        skipSpace();
        if (atEnd()) return fail("unexpected end of JSON input");
        const char top = open.back();
        const char d = s_[pos_];
        if (d == ',') {
          ++pos_;
          if (top == '{' && !readKey(nullptr)) return false;
          break;
        }
        if (d == (top == '{' ? '}' : ']')) {
          ++pos_;
          open.pop_back();
          continue;
        }
        return failAtCharacter(top == '{' ? "after object key:value pair" : "after array element");
      }
    }
  }

  static Field fieldFor(std::string_view key) {
    // Keys match case-insensitively, as Unicode case folding would: the only
    // non-ASCII letter that folds onto one of them is U+017F (long s).
    std::string folded;
    for (size_t i = 0; i < key.size(); ++i) {
      char c = key[i];
      if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      } else if (static_cast<unsigned char>(c) == 0xC5 && i + 1 < key.size() &&
                 static_cast<unsigned char>(key[i + 1]) == 0xBF) {
        c = 's';
        ++i;
      }
      folded += c;
    }
    if (folded == "id") return Field::Id;
    if (folded == "method") return Field::Method;
    if (folded == "params") return Field::Params;
    return Field::None;
  }

  bool atNull() const { return s_.substr(pos_, 4) == "null"; }

  bool readId(int64_t& id) {
    const size_t start = pos_;
    const char c = s_[pos_];
    if (c != '-' && (c < '0' || c > '9')) {
      if (!skipValue()) return false;
      typeError("id: not a number");
      return true;
    }
    bool integral;
    if (!readNumber(integral)) return false;
    const std::string_view digits = s_.substr(start, pos_ - start);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (!integral || ec != std::errc() || end != digits.data() + digits.size()) {
      typeError("id: number " + std::string(digits) + " is not a 64-bit integer");
    } else {
      id = value;
    }
    return true;
  }

  bool readParams(std::vector<std::string>& params) {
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
    std::string key;
    for (;;) {
      key.clear();
      if (!readKey(&key)) return false;
      skipSpace();
      if (atEnd()) return fail("unexpected end of JSON input");
      const Field field = fieldFor(key);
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

CallRecordResult readCallRecord(std::string_view text) { return Reader(text).read(); }

std::string answerScript(int64_t id) {
  const std::string d = std::to_string(id);
  std::string script;
  script.reserve(64);
  script += "window._rpc[";
  script += d;
  script += "].resolve(null); window._rpc[";
  script += d;
  script += "] = undefined";
  return script;
}

}  // namespace zolva::previous
