// Players end their media engines in the background. A test program that
// makes players includes this once, so that it ends only after every engine
// has shut down (and the leak checker sees them all freed).
#pragma once

#include "media/mpvhandle.h"

#include <gtest/gtest.h>

namespace melvora::test {

class WaitForMpvEngines final : public ::testing::Environment {
 public:
  void TearDown() override { EXPECT_TRUE(waitForMpvEngines(10000)) << "a media engine did not shut down"; }
};

inline ::testing::Environment* const kWaitForMpvEngines =
    ::testing::AddGlobalTestEnvironment(new WaitForMpvEngines);

}  // namespace melvora::test
