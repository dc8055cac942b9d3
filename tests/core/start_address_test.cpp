/*
 * Pins down which start addresses are accepted and how they are spelled afterwards.
 * normalizeStartAddress returns an optional: empty for a rejected value, otherwise the address as
 * it will be navigated to. The table runs each accepted result through the function a second time
 * to show that it no longer changes. originKey reduces an address to host and port for comparing
 * origins, and gives an empty string where there is no https origin.
 */
#include "core/start_address.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

struct Case {
  const char* value;
  const char* navigated;  // nullptr: rejected
};

TEST(StartAddress, AcceptsAndWritesOut) {
  // The scheme is lowered but the host keeps its case. A path that is already validly escaped
  // keeps its spelling, so /%41b stays; one that is not is decoded and escaped afresh as a whole,
  // so "/a%2Fb c" becomes "/a/b%20c" and the brackets in "/[x] " are escaped along with the space.
  // A query passes through untouched, even %zz. An empty fragment loses its #, while an empty
  // query keeps its question mark.
  const Case cases[] = {
      {"https://shop.example.com", "https://shop.example.com"},
      {"https://shop.example.com/", "https://shop.example.com/"},
      {"HTTPS://Shop.Example.com/Path", "https://Shop.Example.com/Path"},
      {"hTtPs://h/x", "https://h/x"},
      {"https://h:8443/a", "https://h:8443/a"},
      {"https://h:/a", "https://h:/a"},
      {"https://h:8:0", "https://h:8:0"},  // only the text after the last colon is the port
      {"https://:443", "https://:443"},
      {"https://[::1]:8080/x", "https://[::1]:8080/x"},
      {"https://[fe80::1%25eth0]/", "https://[fe80::1%25eth0]/"},
      {"https://[fe80::1%25eth%200]/", "https://[fe80::1%25eth%200]/"},
      {"https://[fe80::1%25\xcf\x9b]/", "https://[fe80::1%25%CF%9B]/"},  // found by fuzzing: must read back
      {"https://[fe80::1%25%C3%A9]/", "https://[fe80::1%25%C3%A9]/"},
      {"https://user:pa%3Ass@h/", "https://user:pa%3Ass@h/"},
      {"https://us%65r!@h", "https://user%21@h"},
      {"https://a@b@h", "https://a%40b@h"},
      {"https://@h", "https://@h"},
      {"https://h/a b", "https://h/a%20b"},
      {"https://h/a%2Fb c", "https://h/a/b%20c"},
      {"https://h/%41b", "https://h/%41b"},
      {"https://h/%e4", "https://h/%e4"},
      {"https://h/中", "https://h/%E4%B8%AD"},
      {"https://h/[x]!'()*", "https://h/[x]!'()*"},
      {"https://h/[x] ", "https://h/%5Bx%5D%20"},
      {"https://中文.com/", "https://%E4%B8%AD%E6%96%87.com/"},
      {"https://%e4%b8%ad.com", "https://%E4%B8%AD.com"},
      {"https://h?", "https://h?"},
      {"https://h/p?q=1 2&x=%zz", "https://h/p?q=1 2&x=%zz"},
      {"https://h/?a?b?", "https://h/?a?b?"},
      {"https://h#", "https://h"},
      {"https://h/#", "https://h/"},
      {"https://h?#", "https://h?"},
      {"https://h#frag/?", "https://h#frag/?"},
      {"https://h#a b", "https://h#a%20b"},
      {"https://h#a#b", "https://h#a%23b"},
      {"https://h#[x]'", "https://h#[x]'"},
      {"https://h#\x01", "https://h#%01"},
      {"https://h#%41", "https://h#%41"},
      {"https://h<>\"", "https://h<>\""},
      // rejected
      {"", nullptr},
      {"http://h", nullptr},
      {"ftp://h", nullptr},
      {"shop.example.com", nullptr},
      {" https://h", nullptr},
      {"httpsx://h", nullptr},
      {"https:h", nullptr},
      {"https:/h", nullptr},
      {"https:///path", nullptr},
      {"https://", nullptr},
      {"https://?q", nullptr},
      {"https://#f", nullptr},
      {"https://u@", nullptr},
      {"https:\\\\h", nullptr},
      {"https：//h", nullptr},
      {"https://h h", nullptr},
      {"https://h\\x", nullptr},
      {"https://h:80a", nullptr},
      {"https://[::1", nullptr},
      {"https://[::1]x", nullptr},
      {"https://h%41", nullptr},
      {"https://h%zz", nullptr},
      {"https://[fe80::1%25%2F]/", nullptr},
      {"https://u%zz@h", nullptr},
      {"https://u^@h", nullptr},
      {"https://h/%", nullptr},
      {"https://h/%4", nullptr},
      {"https://h/%4g", nullptr},
      {"https://h#%", nullptr},
      {"https://h/a\tb", nullptr},
      {"https://h/\x7f", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto got = normalizeStartAddress(c.value);
    if (c.navigated) {
      // Stops here on an empty result, since the next lines dereference it.
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.navigated);
      // A second pass must not escape again: "a b" becomes "a%20b" and has to stay so, not turn
      // into "a%2520b".
      EXPECT_EQ(normalizeStartAddress(*got), got) << "written-out form must be stable";
    } else {
      // The streamed *got is evaluated only when the expectation fails, which is exactly when got
      // holds a value.
      EXPECT_FALSE(got.has_value()) << *got;
    }
  }
}

// Only a real port is dropped: in [::1]:443 the 443 follows the bracket and goes, in [::443] it is
// part of the address and stays. An empty port counts as the default one, and 8443 is kept. An
// http address and plain text both give an empty key.
TEST(OriginKey, IgnoresUserInfoCaseAndTheDefaultPort) {
  EXPECT_EQ(originKey("https://Shop.Example.com/x"), "shop.example.com");
  EXPECT_EQ(originKey("https://u:p@shop.example.com:443/"), "shop.example.com");
  EXPECT_EQ(originKey("https://shop.example.com:/"), "shop.example.com");
  EXPECT_EQ(originKey("https://shop.example.com:8443"), "shop.example.com:8443");
  EXPECT_EQ(originKey("https://[::1]:443/"), "[::1]");
  EXPECT_EQ(originKey("https://[::443]/"), "[::443]");
  EXPECT_EQ(originKey("http://shop.example.com/"), "");
  EXPECT_EQ(originKey("not an address"), "");
}

}  // namespace
}  // namespace zolva
