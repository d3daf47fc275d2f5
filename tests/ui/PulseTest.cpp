#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "UiTestSupport.h"
#include "engine/ui/Image.h"
#include "engine/ui/Pulse.h"

namespace GW::Test {
namespace {

class PulseTest : public UiTest {};

// The loader's sign of life: the emblem fades to the low point and back once a period, by the
// frame's time, and shows its own opacity again once stopped.
TEST_F(PulseTest, FadesDownAndBackOncePerPeriodUntilStopped) {
    auto* image = Box("Emblem", 10, 10, 50, 50)->AddComponent<Engine::Image>();
    image->SetColor({255, 255, 255, 200});
    auto* pulse = image->Owner()->AddComponent<Engine::Pulse>();
    pulse->Period = 1;  // 30 frames
    pulse->Low = 0.5f;
    world->Frame();
    std::vector<int> alphas;
    for (int i = 0; i < 30; ++i) {
        world->Frame();
        alphas.push_back(image->GetColor().A);
    }
    auto low = std::min_element(alphas.begin(), alphas.end());
    EXPECT_NEAR(*low, 100, 1);
    EXPECT_NEAR(low - alphas.begin(), 14, 1.5) << "the low point half a period in";
    EXPECT_GE(*std::max_element(low, alphas.end()), 198) << "back at the top after one period";
    EXPECT_TRUE(std::is_sorted(alphas.begin(), low, std::greater<>()));
    EXPECT_TRUE(std::is_sorted(low, alphas.end() - 2));
    pulse->SetRunning(false);
    world->Frames(3);
    EXPECT_EQ(image->GetColor().A, 200);
}

}  // namespace
}  // namespace GW::Test
