#pragma once

#include <cstdint>
#include <functional>

#include "util/job_control.h"
#include "util/ordered_pipeline.h"

namespace tessaly {

// Runs jobs 0 .. count-1 on worker threads in two steps: produce(seq, worker), several jobs at once, then
// deliver(seq), strictly in order and one job at a time, by whichever worker finds that job next in line. That
// is mostly the worker that produced it, so the job's output is still in that core's cache and no thread is
// woken to take it over; the calling thread only waits. At most `window` jobs are produced ahead of delivery,
// so their buffers can be slots seq % window.
class OrderedDelivery {
public:
    // produce(seq, worker): `worker` is 0 .. threads-1, so per-worker state needs no lock.
    using Produce = std::function<void(uint64_t seq, unsigned worker)>;
    using Deliver = std::function<void(uint64_t seq)>;
    // Called on the calling thread with the number of jobs delivered so far.
    using Progress = std::function<void(uint64_t delivered)>;

    // threads 0 = all cores; window at least threads. `factory` starts the threads (tests pass one that fails).
    OrderedDelivery(unsigned threads, unsigned window, OrderedPipeline::ThreadFactory factory = {});

    unsigned window() const { return _window; }

    // Runs every job. The calling thread wakes every 20 ms to report progress and poll job.cancelled(), which
    // ends the run with Error(Cancelled) once running steps finish. The first exception of a step stops the
    // run and is rethrown here; no step runs after run() returns. When the system refuses some threads the run
    // goes on with those it got and logs a warning; when it refuses every one, this throws Error(Resources)
    // "Not enough system resources: ...".
    void run(uint64_t count, const Produce& produce, const Deliver& deliver, JobControl& job,
             const Progress& progress) const;

private:
    unsigned _threads;
    unsigned _window;
    OrderedPipeline::ThreadFactory _factory;
};

} // namespace tessaly
