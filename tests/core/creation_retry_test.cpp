#include "core/creation_retry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zolva {
namespace {

TEST(CreationRetry, PassingFailuresAreTriedTwiceAfterOneAndThreeSeconds) {
  for (const uint32_t code : {0x8007139Fu, 0x80080005u, 0x80010108u, 0x800705B4u}) {
    SCOPED_TRACE(code);
    CreationRetry retry;
    EXPECT_EQ(retry.retryAt(code, 10'000), std::optional<uint64_t>(11'000));
    EXPECT_EQ(retry.retryAt(code, 11'500), std::optional<uint64_t>(14'500));
    EXPECT_EQ(retry.retryAt(code, 14'600), std::nullopt);
  }
}

TEST(CreationRetry, OtherFailuresStandAtOnce) {
  // Near neighbours of the passing codes, the missing runtime, access denied,
  // and the codes without their HRESULT frame.
  for (const uint32_t code : {0x8007139Eu, 0x800705B5u, 0x80080004u, 0x80010109u, 0x80070002u, 0x80070005u, 0x80004005u,
                              0x0000139Fu, 0x000005B4u, 0u}) {
    SCOPED_TRACE(code);
    CreationRetry retry;
    EXPECT_EQ(retry.retryAt(code, 0), std::nullopt);
  }
}

TEST(CreationRetry, TheBudgetCountsEveryPassingFailureOfOneCreation) {
  CreationRetry retry;
  EXPECT_TRUE(retry.retryAt(0x8007139F, 0).has_value());
  EXPECT_EQ(retry.retryAt(0x80070005, 1'000), std::nullopt);  // stands, and uses nothing
  EXPECT_TRUE(retry.retryAt(0x80080005, 2'000).has_value());
  EXPECT_EQ(retry.retryAt(0x800705B4, 5'000), std::nullopt);
}

}  // namespace
}  // namespace zolva
