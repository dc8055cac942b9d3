/*
 * Checks the state permissionState returns for a kind number and a page address, given the origins
 * trustedOrigins derives from one configured address.
 */
#include "core/permissions.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

TEST(Permissions, ClipboardOnlyForOurOwnPages) {
  // The path does not count but the port does: /other on port 8443 matches, the same host without
  // it does not.
  const auto trusted = trustedOrigins("https://custom.example:8443/x");
  struct Case {
    int kind;
    const char* uri;
    int state;
  } cases[] = {
      {6, "https://shop.zolva.example/page", 1},
      {6, "https://admin.zolva.example/admin", 1},
      {6, "https://custom.example:8443/other", 1},
      {6, "https://custom.example/", 0},
      {6, "https://evil.example/", 0},
      {6, "http://shop.zolva.example/", 0},
      {6, "", 0},
      {2, "https://shop.zolva.example/", 0},
      {1, "https://shop.zolva.example/", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(permissionState(c.kind, c.uri, trusted), c.state);
  }
}

}  // namespace
}  // namespace zolva
