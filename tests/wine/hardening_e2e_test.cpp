// The executable's software mitigations, shown at work under Wine.
#include <gtest/gtest.h>

#include <filesystem>

#include "wine_rig.hpp"

namespace {

using rig::Case;

TEST(Hardening, AnOverrunLocalBufferEndsTheProcessInsteadOfReturning) {
  Case c("hardening_overrun");
  std::filesystem::copy_file(rig::windowsBuild("standins/smash.exe"), c.host("app/smash.exe"));
  const auto run = [&](const std::string& bytes) {
    std::filesystem::remove(c.host("out.txt"));
    const auto o = c.run({.commandLine = "smash.exe " + c.win("out.txt") + " " + bytes}, "app\\smash.exe");
    return std::make_pair(o.exitCode, rig::readFile(c.host("out.txt")));
  };
  // Within the buffer the function returns as usual.
  const auto [fits, fitsOut] = run("16");
  EXPECT_EQ(fits, 0);
  EXPECT_NE(fitsOut.find("\nreturned "), std::string::npos) << fitsOut;
  // Past it, the check of the stack guard ends the process at once (libssp
  // traps: STATUS_ILLEGAL_INSTRUCTION), before the function could return into
  // the overwritten stack. The guard is random, different in every process.
  std::string guards[2];
  for (std::string& guard : guards) {
    const auto [code, out] = run("64");
    EXPECT_EQ(static_cast<uint32_t>(code), 0xC000001Du);
    EXPECT_EQ(out.find("returned"), std::string::npos) << out;
    guard = out.substr(0, out.find('\n'));
    EXPECT_EQ(guard.rfind("guard=", 0), 0u) << out;
    EXPECT_NE(guard, "guard=0000000000000000");
  }
  EXPECT_NE(guards[0], guards[1]);
}

}  // namespace
