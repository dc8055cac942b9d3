/*
 * Turns command-line words into a result that says whether to run, show help or report an error.
 * One constant table drives both the lookup of a name and the usage text, so a name is spelled
 * there once for both. readOptions splits each word into dashes, name and value and stores the
 * value by the kind of its definition. The first error ends the reading, with its message placed
 * before the usage text.
 */
#include "options.hpp"

#include <array>

#include "hex.hpp"
#include "utf.hpp"

namespace zolva {

namespace {

// A Switch may stand alone or carry a boolean after '='. A Text needs a value, and the usage text
// shows " string" after its name.
enum class Kind { Switch, Text };

struct Definition {
  std::string_view name;
  Kind kind;
  std::string_view description;
};

// In byte order of the names, which is also the order of the usage text.
constexpr std::array<Definition, 3> kDefinitions{{
    {"admin", Kind::Switch, "打开管理后台"},
    {"no-shortcut", Kind::Switch, "不自动建快捷方式"},
    {"url", Kind::Text, "打开指定网址（只接受 https）"},
}};

const Definition* findDefinition(std::string_view name) {
  for (const auto& d : kDefinitions) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

// -1 for an unreadable value.
int parseBool(std::string_view v) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (v == t) return 1;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (v == f) return 0;
  }
  return -1;
}

bool isPrintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) return false;
  if (c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) ||
      c == 0x3000 || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
    return false;  // separators and format characters
  if ((c >= 0x0600 && c <= 0x0605) || c == 0x061C || c == 0x06DD || c == 0x070F || c == 0x180E) return false;
  if ((c >= 0xD800 && c <= 0xF8FF) || c == 0xFFFE || c == 0xFFFF) return false;  // surrogates, private use
  if (c >= 0xE0000) return false;  // tags, variation selectors supplement, private use planes
  return true;
}

void appendHex(std::string& out, unsigned long v, int digits) { out += toHex(v, digits); }

std::string errorOutput(const std::string& message, std::string_view program) {
  return message + "\n" + usageText(program);
}

}  // namespace

std::string quoteValue(std::string_view value) {
  std::string out = "\"";
  for (size_t pos = 0; pos < value.size();) {
    const size_t start = pos;
    const char32_t c = decodeUtf8(value, pos);
    // The step tells the two cases apart: a real U+FFFD takes three bytes in UTF-8, while a bad
    // byte moves `pos` by one. A lone byte FF becomes \xff.
    if (c == 0xFFFD && pos - start == 1) {  // an invalid byte, not a real U+FFFD
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(value[start]), 2);
      continue;
    }
    // Tested before isPrintable, which accepts both characters and would let them through without
    // their backslash.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (isPrintable(c)) {
      out.append(value.substr(start, pos - start));
    } else {
      switch (c) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            appendHex(out, c, 2);
          } else if (c < 0x10000) {
            out += "\\u";
            appendHex(out, c, 4);
          } else {
            out += "\\U";
            appendHex(out, c, 8);
          }
      }
    }
  }
  out += '"';
  return out;
}

std::string usageText(std::string_view program) {
  std::string out = "Usage of ";
  out += program;
  out += ":\n";
  for (const auto& d : kDefinitions) {
    out += "  -";
    out += d.name;
    if (d.kind == Kind::Text) out += " string";
    out += "\n    \t";
    out += d.description;
    out += '\n';
  }
  return out;
}

OptionsResult readOptions(const std::vector<std::string>& words) {
  OptionsResult result;
  const std::string_view program = words.empty() ? std::string_view{} : std::string_view{words[0]};
  // Options read before the error stay in the result, so the outcome has to be looked at before
  // they are used.
  auto fail = [&](const std::string& message) {
    result.outcome = OptionsOutcome::Error;
    result.output = errorOutput(message, program);
    return result;
  };
  for (size_t i = 1; i < words.size();) {
    const std::string& word = words[i];
    // An empty word, a lone "-" or a word without a leading dash ends the reading without an
    // error.
    if (word.size() < 2 || word[0] != '-') break;
    size_t dashes = 1;
    if (word[1] == '-') {
      if (word.size() == 2) break;  // "--" ends reading
      dashes = 2;
    }
    std::string_view name = std::string_view(word).substr(dashes);
    // One or two dashes mean the same; a third one, as in "---url", or a missing name, as in
    // "-=x", is an error.
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + word);
    ++i;
    bool hasValue = false;
    std::string_view value;
    // Only the first '=' splits: "-url=a=b" gives the value "a=b". With "-url=" the value is empty
    // but counts as given, so the next word is not taken.
    if (const size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      hasValue = true;
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Definition* def = findDefinition(name);
    if (!def) {
      if (name == "help" || name == "h") {
        result.outcome = OptionsOutcome::Help;
        result.output = usageText(program);
        return result;
      }
      return fail("flag provided but not defined: -" + std::string(name));
    }
    // A switch does not take the next word: "-admin false" turns admin on, and reading then stops
    // at "false". Turning it off needs "-admin=false".
    if (def->kind == Kind::Switch) {
      int on = 1;
      if (hasValue && (on = parseBool(value)) < 0) {
        return fail("invalid boolean value " + quoteValue(value) + " for -" + std::string(name) + ": parse error");
      }
      (name == "admin" ? result.options.admin : result.options.noShortcut) = on == 1;
    } else {
      // `i` already points past the option, so the next word becomes the value even if it starts
      // with a dash: "-url -admin" stores "-admin" as the url.
      if (!hasValue) {
        if (i == words.size()) return fail("flag needs an argument: -" + std::string(name));
        value = words[i++];
      }
      result.options.url = std::string(value);
    }
  }
  return result;
}

}  // namespace zolva
