// Jobs produced on several workers and delivered in order, one at a time, within the window; failures and
// cancellation end the run on the calling thread.
#include "util/ordered_delivery.h"

#include "../support/thread_limit.h"

#include "util/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tessaly {
namespace {

// Lets a test cancel from inside a callback, hence the atomic flag. The log has no lock; tests
// read it after run() has returned.
class TestJob : public JobControl {
public:
    bool cancelled() const override { return cancel; }
    void progress(uint64_t, uint64_t) override {}
    void log(int, std::string_view message) override { logged.emplace_back(message); }
    std::atomic<bool> cancel{false};
    std::vector<std::string> logged;
};

// The slots act as a ring the size of the window. Job 7 shares slot 2 with job 2, so it may be
// produced only once job 2 is delivered: the count is then at least 3, and 7 < 3 + 5 holds.
TEST(OrderedDelivery, DeliversEveryJobInOrderOnceWithinTheWindow) {
    const OrderedDelivery delivery(3, 5);
    ASSERT_EQ(delivery.window(), 5u);
    const uint64_t count = 500;
    std::vector<uint64_t> slots(delivery.window());
    std::vector<uint64_t> delivered;
    std::atomic<uint64_t> deliveredCount{0};
    std::atomic<int> delivering{0};
    std::vector<uint64_t> progress;
    const auto caller = std::this_thread::get_id();
    TestJob job;
    delivery.run(
        count,
        [&](uint64_t seq, unsigned worker) {
            EXPECT_LT(worker, 3u);
            // The slot is free: the job that used it last has been delivered.
            EXPECT_LT(seq, deliveredCount.load() + delivery.window());
            // The value depends on the job, so a slot overwritten too early or not yet filled by
            // its job shows up at delivery: job 2 leaves 14, job 7 leaves 49.
            slots[seq % slots.size()] = seq * 7;
        },
        [&](uint64_t seq) {
            // fetch_add returns the count before it, so anything but 0 means another delivery is
            // still under way.
            EXPECT_EQ(delivering.fetch_add(1), 0) << "two deliveries at once";
            EXPECT_EQ(slots[seq % slots.size()], seq * 7);
            delivered.push_back(seq);
            // Set only after the slot has been read, because the check in the produce step takes
            // this count as proof that the slot is free.
            deliveredCount = seq + 1;
            delivering.fetch_sub(1);
        },
        job,
        [&](uint64_t done) {
            // Progress must come on the thread that called run(), which is also why this vector
            // needs no lock.
            EXPECT_EQ(std::this_thread::get_id(), caller);
            progress.push_back(done);
        });
    ASSERT_EQ(delivered.size(), count);
    for (uint64_t i = 0; i < count; ++i)
        ASSERT_EQ(delivered[i], i);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), count);
    // Reports may skip or repeat values, but must not go back, and the last one must be the full
    // count.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

struct FailureCase {
    const char* name;
    bool inProduce;
};

class OrderedDeliveryFailure : public testing::TestWithParam<FailureCase> {};

// Job 40 of 1000 throws, in the step the case selects. run() must rethrow that error to its caller
// with the message intact, rather than let it end a worker thread.
TEST_P(OrderedDeliveryFailure, FirstErrorStopsTheRunAndReachesTheCaller) {
    const OrderedDelivery delivery(2, 4);
    std::atomic<uint64_t> highestDelivered{0};
    TestJob job;
    try {
        delivery.run(
            1000,
            [&](uint64_t seq, unsigned) {
                if (GetParam().inProduce && seq == 40)
                    throw Error(ErrorCode::HunkCorrupt, "bad job 40");
            },
            [&](uint64_t seq) {
                if (!GetParam().inProduce && seq == 40)
                    throw Error(ErrorCode::HunkCorrupt, "bad job 40");
                // Comes after the throw, so a failed delivery of job 40 leaves 39 here.
                highestDelivered = seq;
            },
            job, [](uint64_t) {});
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), "bad job 40");
    }
    // Deliveries stay in order and stop at the failure; a failed production may stop them earlier.
    if (GetParam().inProduce)
        EXPECT_LE(highestDelivered.load(), 39u);
    else
        EXPECT_EQ(highestDelivered.load(), 39u);
}

INSTANTIATE_TEST_SUITE_P(Steps, OrderedDeliveryFailure,
                         testing::Values(FailureCase{"Produce", true}, FailureCase{"Deliver", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With UINT64_MAX jobs the run cannot finish by itself, so only the cancellation can end it.
TEST(OrderedDelivery, CancelEndsTheRun) {
    const OrderedDelivery delivery(2, 4);
    TestJob job;
    std::atomic<uint64_t> deliveries{0};
    try {
        delivery.run(
            UINT64_MAX, [](uint64_t, unsigned) { std::this_thread::sleep_for(std::chrono::microseconds(100)); },
            [&](uint64_t) {
                if (++deliveries == 50)
                    job.cancel = true;
            },
            job, [](uint64_t) {});
        FAIL() << "not cancelled";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), ErrorCode::Cancelled);
    }
    const uint64_t after = deliveries;
    // Deliveries may go on for a moment until the flag is noticed, so 50 is a lower bound.
    EXPECT_GE(after, 50u);
    // The callbacks hold references to locals of this test, so none may run once run() is over. At
    // about 100 microseconds a job, 30 milliseconds give a stray worker ample time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(deliveries.load(), after) << "a step ran after run() returned";
}

// Four threads are always asked for; the factory grants `allowed`, so the expected number is the
// smaller of the two.
struct ThreadCase {
    unsigned allowed;
    unsigned expectedThreads;
};

class OrderedDeliveryThreads : public testing::TestWithParam<ThreadCase> {};

TEST_P(OrderedDeliveryThreads, RunsOnTheThreadsItGetsAndSaysSo) {
    const ThreadCase c = GetParam();
    const OrderedDelivery delivery(4, 8, fixture::factoryAllowing(c.allowed));
    // UINT64_MAX is not the square of any job number here, so a job delivered without being
    // produced is not counted.
    std::vector<uint64_t> done(200, UINT64_MAX);
    std::atomic<unsigned> highestWorker{0};
    uint64_t delivered = 0;
    TestJob job;
    delivery.run(
        done.size(),
        [&](uint64_t seq, unsigned worker) {
            unsigned seen = highestWorker;
            // Keeps the maximum without a lock: a failed exchange reloads `seen`, and the loop
            // ends once the stored number is at least this worker's.
            while (worker > seen && !highestWorker.compare_exchange_weak(seen, worker)) {
            }
            done[seq] = seq * seq;
        },
        [&](uint64_t seq) { delivered += done[seq] == seq * seq; }, job, [](uint64_t) {});
    EXPECT_EQ(delivered, done.size());
    // Workers are numbered from 0, so three threads give 2 at most. A thread that never got a job
    // does not fail the test.
    EXPECT_LT(highestWorker.load(), c.expectedThreads);
    // A shortfall must be logged exactly once, and a full set of threads must log nothing.
    if (c.expectedThreads < 4) {
        ASSERT_EQ(job.logged.size(), 1u);
        EXPECT_EQ(job.logged[0], "Decoding on " + std::to_string(c.expectedThreads) +
                                     " of 4 threads: the system would not start more");
    } else {
        EXPECT_TRUE(job.logged.empty());
    }
}

// The last case allows more threads than are wanted, so the limit is never reached.
INSTANTIATE_TEST_SUITE_P(Fallback, OrderedDeliveryThreads,
                         testing::Values(ThreadCase{4, 4}, ThreadCase{3, 3}, ThreadCase{1, 1}, ThreadCase{9, 4}));

// The factory fails on its first call. run() must turn that std::system_error into an Error before
// either step has run.
TEST(OrderedDeliveryThreads, NoThreadAtAllIsAResourceError) {
    const OrderedDelivery delivery(4, 8, fixture::factoryAllowing(0));
    TestJob job;
    bool ran = false;
    try {
        delivery.run(
            10, [&](uint64_t, unsigned) { ran = true; }, [&](uint64_t) { ran = true; }, job, [](uint64_t) {});
        FAIL() << "ran without threads";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), ErrorCode::Resources);
        // rfind from position 0 tests for a prefix, leaving the rest of the message free.
        EXPECT_EQ(error.message().rfind("Not enough system resources: cannot start a worker thread", 0), 0u)
            << error.message();
    }
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace tessaly
