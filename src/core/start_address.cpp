#include "start_address.hpp"

namespace zolva {

namespace {

bool isAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool in(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// Characters (besides letters and digits) that may stand unescaped.
constexpr std::string_view kUserTyped = "-._:~!$&'()*+,;=%@";
constexpr std::string_view kHostTyped = "-._~!$&'()*+,;=:<>[]\"";
constexpr std::string_view kPathTyped = "-._~!$&'()*+,;=:@/[]";
constexpr std::string_view kFragmentTyped = "-._~!$&'()*+,;=:@/?[]";
// Characters (besides letters and digits) that stay unescaped when a part is
// encoded again.
constexpr std::string_view kUserKept = "-._~$&+,;=";
constexpr std::string_view kHostKept = kHostTyped;
constexpr std::string_view kPathKept = "-._~$&+,/:;=@";
constexpr std::string_view kFragmentKept = "-._~$&+,/:;=?@!()*";

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

enum class Part { User, Host, Zone, Path, Fragment };

// Decodes "%XX" escapes. Fails on a malformed escape; in the host, escapes are
// allowed only for bytes 0x80-0xFF and for "%25"; in an IPv6 zone only for
// "%25", a space, or a byte that could stand there unescaped. Unescaped host
// and zone characters must belong to the host set.
std::optional<std::string> decode(std::string_view s, Part part) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return std::nullopt;
      const auto v = static_cast<unsigned char>(hexValue(s[i + 1]) << 4 | hexValue(s[i + 2]));
      const bool pct25 = s.substr(i, 3) == "%25";
      if (part == Part::Host && v < 0x80 && !pct25) return std::nullopt;
      // A zone may escape what it could hold unescaped (non-ASCII bytes
      // too, so that its written-out form reads back), "%25" and a space.
      if (part == Part::Zone && !pct25 && v != ' ' && v < 0x80 && !isAlnum(v) && !in(kHostTyped, static_cast<char>(v)))
        return std::nullopt;
      out += static_cast<char>(v);
      i += 2;
      continue;
    }
    if ((part == Part::Host || part == Part::Zone) && static_cast<unsigned char>(c) < 0x80 && !isAlnum(c) &&
        !in(kHostTyped, c))
      return std::nullopt;
    out += c;
  }
  return out;
}

// Escapes every byte that is neither a letter, a digit nor in `kept`.
std::string encode(std::string_view s, std::string_view kept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80 && (isAlnum(b) || in(kept, c))) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// Every character is a letter, a digit, in `typed`, or starts a "%" escape
// (escapes were checked when decoding).
bool validAsTyped(std::string_view s, std::string_view typed) {
  for (const char c : s) {
    if (!(isAlnum(c) || c == '%' || in(typed, c))) return false;
  }
  return true;
}

// A part that is valid as typed stands as typed; otherwise it is decoded and
// encoded again.
std::optional<std::string> rewrite(std::string_view typed, Part part, std::string_view typedSet,
                                   std::string_view keptSet) {
  const auto decoded = decode(typed, part);
  if (!decoded) return std::nullopt;
  if (validAsTyped(typed, typedSet)) return std::string(typed);
  return encode(*decoded, keptSet);
}

bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (const char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The host (with port) as written out again, or nullopt if it fails the rule.
std::optional<std::string> rewriteHost(std::string_view host) {
  std::optional<std::string> decoded;
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    if (!validOptionalPort(host.substr(close + 1))) return std::nullopt;
    const size_t zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      const auto before = decode(host.substr(0, zone), Part::Host);
      const auto inZone = decode(host.substr(zone, close - zone), Part::Zone);
      const auto after = decode(host.substr(close), Part::Host);
      if (!before || !inZone || !after) return std::nullopt;
      decoded = *before + *inZone + *after;
    }
  } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!validOptionalPort(host.substr(colon))) return std::nullopt;
  }
  if (!decoded) decoded = decode(host, Part::Host);
  if (!decoded) return std::nullopt;
  return encode(*decoded, kHostKept);
}

std::optional<std::string> rewriteUserInfo(std::string_view user) {
  for (const char c : user) {
    if (!isAlnum(c) && !in(kUserTyped, c)) return std::nullopt;
  }
  const size_t colon = user.find(':');
  const auto name = decode(user.substr(0, colon), Part::User);
  if (!name) return std::nullopt;
  std::string out = encode(*name, kUserKept);
  if (colon != std::string_view::npos) {
    const auto password = decode(user.substr(colon + 1), Part::User);
    if (!password) return std::nullopt;
    out += ':';
    out += encode(*password, kUserKept);
  }
  return out;
}

bool startsWithHttpsScheme(std::string_view s) {
  static constexpr std::string_view kScheme = "https:";
  if (s.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

struct Address {
  std::string userInfo;  // written out, including the '@', or empty
  std::string host;      // written out, with port
  std::string rest;      // path, query and fragment, written out
};

std::optional<Address> parse(std::string_view value) {
  const size_t hash = value.find('#');
  const std::string_view beforeFragment = value.substr(0, hash);
  for (const char c : beforeFragment) {
    if (isControl(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (!startsWithHttpsScheme(beforeFragment)) return std::nullopt;
  std::string_view rest = beforeFragment.substr(6);

  std::string_view query;
  bool hasQuery = false;
  if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    hasQuery = true;
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  const size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);

  Address out;
  const size_t at = authority.rfind('@');
  const auto host = rewriteHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return std::nullopt;
  if (at != std::string_view::npos) {
    const auto user = rewriteUserInfo(authority.substr(0, at));
    if (!user) return std::nullopt;
    out.userInfo = *user + "@";
  }
  if (host->empty()) return std::nullopt;
  out.host = *host;

  const auto writtenPath = rewrite(path, Part::Path, kPathTyped, kPathKept);
  if (!writtenPath) return std::nullopt;
  out.rest = *writtenPath;
  if (hasQuery) {
    out.rest += '?';
    out.rest += query;
  }
  if (hash != std::string_view::npos && hash + 1 < value.size()) {
    const auto fragment = rewrite(value.substr(hash + 1), Part::Fragment, kFragmentTyped, kFragmentKept);
    if (!fragment) return std::nullopt;
    out.rest += '#';
    out.rest += *fragment;
  }
  return out;
}

}  // namespace

std::optional<std::string> normalizeStartAddress(std::string_view value) {
  const auto address = parse(value);
  if (!address) return std::nullopt;
  return "https://" + address->userInfo + address->host + address->rest;
}

std::string originKey(std::string_view address) {
  const auto parsed = parse(address);
  if (!parsed) return {};
  std::string key = parsed->host;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The port starts at the last ':' outside the IPv6 brackets.
  size_t colon = key.rfind(':');
  if (key[0] == '[') {
    const size_t close = key.rfind(']');
    colon = close + 1 < key.size() ? close + 1 : std::string::npos;
  }
  if (colon != std::string::npos) {
    const std::string_view port = std::string_view(key).substr(colon);
    if (port == ":" || port == ":443") key.resize(colon);
  }
  return key;
}

}  // namespace zolva
