// The persistent app services: app activations reach the social SDK, the screen stays on.
#include "ads/ads_fixture.h"
#include "platform/analytics.h"
#include "platform/device.h"

using namespace ql;

namespace {

using AppServicesTest = qltest::ServicesTest;

TEST_F(AppServicesTest, EveryActivationIsReportedOnceTheSdkIsReady) {
  Launch();
  EXPECT_TRUE(Device::neverSleep());
  // Launch alone leaves the list empty, so activations are reported only after a frame has let the
  // SDK initialise.
  EXPECT_TRUE(social::Local().activations().empty());  // initialisation answers later
  Engine::RunFrames(1);
  EXPECT_EQ(social::Local().activations().size(), 1u);

  Engine::SetApplicationPaused(true);
  Engine::RunFrames(1);
  // Pausing adds nothing, even over a frame.
  EXPECT_EQ(social::Local().activations().size(), 1u);
  Engine::SetApplicationPaused(false);
  // The resume call itself reports, with no frame needed.
  EXPECT_EQ(social::Local().activations().size(), 2u);
  EXPECT_EQ(social::Local().initRequests(), 1);
}

TEST_F(AppServicesTest, ANewLaunchStartsTheSdkAfresh) {
  Launch();
  Engine::RunFrames(1);
  Launch();
  // The second Launch has dropped the initialised state, so the one activation below is its own.
  EXPECT_FALSE(social::Local().IsInitialized());
  Engine::RunFrames(1);
  EXPECT_EQ(social::Local().activations().size(), 1u);
}

}  // namespace
