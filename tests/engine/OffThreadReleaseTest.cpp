/*
 * Queues three releases and checks that they run off the calling thread, in the order queued, and
 * are finished once the wait returns.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "engine/OffThreadRelease.h"

namespace {

TEST(OffThreadReleaseTest, ReleasesOnAnotherThreadInOrderAndWaitSeesThemDone) {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    struct Big {
        std::vector<char> Bytes = std::vector<char>(1 << 20);
    };
    for (int i = 0; i < 3; ++i) {
        auto big = std::make_unique<Big>();
        // Ownership of the buffer moves into the callback, so the release happens where the
        // callback runs; mutable lets it reset its captured pointer.
        Engine::ReleaseOffThread([&, i, big = std::shared_ptr<Big>(std::move(big))]() mutable {
            big.reset();
            std::lock_guard lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    Engine::WaitForOffThreadReleases();
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(threads.size(), 3u);
    for (auto id : threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
