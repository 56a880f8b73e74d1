/*
 * Checks that the progress and log slots can be replaced while a callback is running. The first
 * pair of callbacks count their calls and then install a second callback through callSetter, and
 * the second pair only count. One test walks the four pairings of running callback and replaced
 * slot on a single thread, the other crosses them on two threads. The slots and counters are
 * shared by the whole process, so both must be reset before each case.
 */
#include "ops/callback_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tessaly {
namespace {

// C callbacks carry no context: what they saw and what they should do lives here.
std::atomic<int> firstProgressCalls{0}, secondProgressCalls{0}, firstLogCalls{0}, secondLogCalls{0};
enum class Inside { progress, log };
enum class Setter { progress, log };
Setter setterToCall = Setter::progress;

int32_t secondProgress(uint64_t, uint64_t) {
    ++secondProgressCalls;
    return 1;
}
void secondLog(int32_t, const char*) {
    ++secondLogCalls;
}

// Runs inside firstProgress or firstLog, so the setter is entered while CallbackSlots is still in
// the middle of a call.
void callSetter() {
    if (setterToCall == Setter::progress)
        CallbackSlots::setProgress(secondProgress);
    else
        CallbackSlots::setLog(secondLog);
}

int32_t firstProgress(uint64_t, uint64_t) {
    ++firstProgressCalls;
    callSetter();
    return 1;
}
void firstLog(int32_t, const char*) {
    ++firstLogCalls;
    callSetter();
}

class CallbackSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        firstProgressCalls = secondProgressCalls = firstLogCalls = secondLogCalls = 0;
        CallbackSlots::setProgress(firstProgress);
        CallbackSlots::setLog(firstLog);
    }
    // The slots outlive the fixture, so they are emptied before other code can reach these
    // callbacks.
    void TearDown() override {
        CallbackSlots::setProgress(nullptr);
        CallbackSlots::setLog(nullptr);
    }
};

} // namespace

TEST_F(CallbackSlotsTest, ASetterCalledFromInsideACallbackReturnsAndTheNewCallbackServesTheNextCall) {
    const struct {
        Inside inside;
        Setter setter;
    } cases[] = {
        {Inside::progress, Setter::progress},
        {Inside::progress, Setter::log},
        {Inside::log, Setter::log},
        {Inside::log, Setter::progress},
    };
    for (const auto& c : cases) {
        // Called again by hand because gtest runs it once per test, while each case needs zeroed
        // counters and the first callbacks back in both slots.
        SetUp();
        setterToCall = c.setter;
        if (c.inside == Inside::progress)
            CallbackSlots::progress(1, 2);
        else
            CallbackSlots::log(1, "message");
        EXPECT_EQ(firstProgressCalls + firstLogCalls, 1);

        // The slot that was not replaced still holds its first callback, which installs the same
        // second callback again. That changes nothing, so exactly one second counter reaches 1.
        CallbackSlots::progress(2, 2);
        CallbackSlots::log(1, "after");
        if (c.setter == Setter::progress) {
            EXPECT_EQ(secondProgressCalls, 1);
            EXPECT_EQ(secondLogCalls, 0);
        } else {
            EXPECT_EQ(secondLogCalls, 1);
            EXPECT_EQ(secondProgressCalls, 0);
        }
    }
}

// Two threads, each inside a different callback, each replacing the other kind: neither may wait for the other.
std::atomic<int> insideCallbacks{0};
int32_t progressThatReplacesLog(uint64_t, uint64_t) {
    ++insideCallbacks;
    // Holds each thread inside its callback until the other has arrived, so both setters run while
    // both callbacks are active. A setter that waited for the other callback to end would hang the
    // test here.
    while (insideCallbacks < 2)
        std::this_thread::yield();
    CallbackSlots::setLog(secondLog);
    return 1;
}
void logThatReplacesProgress(int32_t, const char*) {
    ++insideCallbacks;
    while (insideCallbacks < 2)
        std::this_thread::yield();
    CallbackSlots::setProgress(secondProgress);
}

TEST_F(CallbackSlotsTest, CrossedSettersInsideCallbacksOnTwoThreadsDoNotWaitForEachOther) {
    insideCallbacks = 0;
    CallbackSlots::setProgress(progressThatReplacesLog);
    CallbackSlots::setLog(logThatReplacesProgress);
    std::thread logging([] { CallbackSlots::log(1, "message"); });
    CallbackSlots::progress(1, 2);
    logging.join();

    CallbackSlots::progress(2, 2);
    CallbackSlots::log(1, "after");
    EXPECT_EQ(secondProgressCalls, 1);
    EXPECT_EQ(secondLogCalls, 1);
}

} // namespace tessaly
