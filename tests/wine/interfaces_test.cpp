// The WebView2 interfaces as the program declares them (webview2.hpp): every
// slot the probe checks sits where Microsoft's documented layout puts it.
#include <gtest/gtest.h>

#include <string>

#include "wine_rig.hpp"

namespace {

TEST(Interfaces, EveryCheckedSlotMatchesTheDocumentedLayout) {
  rig::Case probe("interfaces_abi");
  rig::runProgram({"C:\\t\\bin\\probe.exe", "abi", probe.win("abi.txt")});
  const std::string report = rig::readFile(probe.host("abi.txt"));
  EXPECT_EQ(report.find("MISMATCH"), std::string::npos) << report;
  EXPECT_NE(report.find("checked 45"), std::string::npos) << report;
}

}  // namespace
