/*
 * Checks that a JobChannel carries messages from other threads to its owner's thread. Sending
 * wakes the owner, which then takes everything waiting in one batch, so there can be fewer
 * wake-ups than messages. The tests also cover what still gets through after discard() and that
 * detach() stops the wake-ups. Wake-ups need the owner's event loop, so each test runs events
 * before it checks.
 */
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "job_harness.h"
#include "services/jobs/job_channel.h"

namespace {

// Takes everything waiting when woken, noting on which thread and how often that happened.
class Receiver : public QObject {
    Q_OBJECT

public:
    JobChannel channel{this, &Receiver::take};
    std::vector<OperationMessage> messages;
    bool ended = false;
    int wakeUps = 0;
    bool onOwnThread = true;

    void take() {
        ++wakeUps;
        onOwnThread &= QThread::currentThread() == thread();
        JobChannel::Batch batch = channel.take();
        messages.insert(messages.end(), batch.messages.begin(), batch.messages.end());
        // Adds to the flag and never clears it, so a later batch without the end cannot undo it.
        ended |= batch.ended;
    }
};

void drainEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(JobChannelTest, SendsFromManyThreadsArriveInOrderOnTheReceiversThreadInFewWakeUps) {
    constexpr int threads = 4;
    constexpr int posts = 2000;
    Receiver receiver;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&receiver, t] {
            // Sender t counts from t * 2000, so the check below can tell from a value who sent it.
            for (int i = 0; i < posts; ++i)
                receiver.channel.send(LogLine::progressOf(ProgressMessage{double(t * posts + i)}));
        });
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_TRUE(waitFor([&] { return receiver.messages.size() == size_t{threads * posts}; }));

    EXPECT_TRUE(receiver.onOwnThread);
    EXPECT_LT(receiver.wakeUps, threads * posts) << "one wake-up serves every message waiting by then";
    std::map<int, double> lastBySender;
    for (const OperationMessage& message : receiver.messages) {
        const double value = std::get<LogLine>(message).progress.progress;
        const int sender = static_cast<int>(value) / posts;
        if (lastBySender.contains(sender)) {
            EXPECT_LT(lastBySender[sender], value);
        }
        lastBySender[sender] = value;
    }
}

TEST(JobChannelTest, DiscardingDropsWaitingAndLaterMessagesButAStopReportAndTheEndStillArrive) {
    Receiver receiver;
    receiver.channel.send(LogLine::job(QStringLiteral("one")));
    receiver.channel.send(LogLine::job(QStringLiteral("two")));
    // No events have run yet, so both messages are still waiting and are dropped here.
    receiver.channel.discard();
    std::thread([&receiver] {
        receiver.channel.send(LogLine::job(QStringLiteral("three")));
        receiver.channel.send(StopReport{{LogLine::job(QStringLiteral("done before the stop"))}});
        receiver.channel.markEnded();
    }).join();
    // The sending thread has been joined by now, but its messages are taken only once events run.
    ASSERT_TRUE(waitFor([&] { return receiver.ended; }));
    // Of the four messages sent, only the stop report is left.
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(std::get<StopReport>(receiver.messages.front()).lines.value(0).text, "done before the stop");
    // A wait of zero returns at once, so it succeeds only because the end is already marked.
    EXPECT_TRUE(receiver.channel.waitEnded(std::chrono::milliseconds(0)));
}

TEST(JobChannelTest, ADetachedChannelWakesNobody) {
    Receiver receiver;
    receiver.channel.detach();
    receiver.channel.send(LogLine::job(QStringLiteral("one")));
    receiver.channel.markEnded();
    // Gives a wrongly posted wake-up the chance to run. Without it the count would be zero in any
    // case.
    drainEvents();
    EXPECT_EQ(receiver.wakeUps, 0);
}

#include "job_channel_test.moc"
