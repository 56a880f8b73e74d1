// The pipeline when the system gives fewer threads than asked for, or none.
#include "util/ordered_pipeline.h"

#include "../support/thread_limit.h"

#include "util/error.h"
#include "util/null_job_control.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using fixture::factoryAllowing;

// The pipeline asks for four threads, so `expectedThreads` is `allowed` capped at 4.
struct Case {
    unsigned allowed;
    unsigned expectedThreads;
};

class PipelineThreads : public ::testing::TestWithParam<Case> {};

TEST_P(PipelineThreads, RunsOnTheThreadsItGets) {
    const Case c = GetParam();
    std::vector<uint64_t> done(100, UINT64_MAX);
    // `done` is declared before the pipeline and so outlives it, as the workers write to it.
    OrderedPipeline pipeline(
        4, 2,
        [&](uint64_t seq, unsigned worker) {
            ASSERT_LT(worker, c.expectedThreads);
            done[seq] = seq * seq;
        },
        factoryAllowing(c.allowed));
    EXPECT_EQ(pipeline.threads(), c.expectedThreads);
    // The window follows the threads really started, not those asked for: three threads give 6,
    // not 8.
    EXPECT_EQ(pipeline.window(), c.expectedThreads * 2);
    NullJobControl job;
    uint64_t submitted = 0;
    for (uint64_t seq = 0; seq < done.size(); ++seq) {
        // Keeps the window full without going past it. With a window of 6, jobs 0 to 5 are
        // submitted first, and job 6 only after job 0 has been waited for.
        while (submitted < done.size() && submitted < seq + pipeline.window())
            pipeline.submit(submitted++);
        pipeline.wait(seq, job);
        // Read only after wait(seq), since until then a worker may still be writing this entry.
        EXPECT_EQ(done[seq], seq * seq);
    }
}

INSTANTIATE_TEST_SUITE_P(Fallback, PipelineThreads, ::testing::Values(Case{4, 4}, Case{3, 3}, Case{1, 1}, Case{9, 4}));

// Threads start in the constructor, so the error comes from there, before any job is submitted.
TEST(PipelineThreads, NoThreadAtAllIsAResourceError) {
    try {
        OrderedPipeline pipeline(
            4, 2, [](uint64_t, unsigned) {}, factoryAllowing(0));
        FAIL() << "started without threads";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), ErrorCode::Resources);
        EXPECT_EQ(error.message().rfind("Not enough system resources: cannot start a worker thread", 0), 0u)
            << error.message();
    }
}

} // namespace
} // namespace tessaly
