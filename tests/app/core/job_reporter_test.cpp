/*
 * Checks that messages sent through a JobReporter from several threads reach the receiver on its
 * own thread, none missing and those of each sender in order, and that nothing arrives once the
 * receiver is destroyed. Queued delivery happens only while the receiving thread processes events,
 * so the tests must run them before they look at the result.
 */
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "job_harness.h"
#include "services/job_reporter.h"

TEST(JobReporterTest, SendsFromManyThreadsArriveInOrderOnTheReceiversThread) {
    constexpr int threads = 4;
    constexpr int posts = 2000;
    JobReporter reporter;
    QObject receiver;
    std::vector<double> values;
    bool onOwnThread = true;
    // The queued connection runs the lambda on the receiver's thread, so values and onOwnThread
    // need no lock.
    QObject::connect(
        &reporter, &JobReporter::sent, &receiver,
        [&](const OperationMessage& message) {
            onOwnThread &= QThread::currentThread() == receiver.thread();
            values.push_back(std::get<ProgressMessage>(message).progress);
        },
        Qt::QueuedConnection);
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&reporter, t] {
            // Each sender has its own range of numbers: sender 2 sends 4000 to 5999, and dividing
            // by 2000 gives the sender back.
            for (int i = 0; i < posts; ++i)
                reporter.send(ProgressMessage{double(t * posts + i)});
        });
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_TRUE(waitFor([&] { return values.size() == size_t{threads * posts}; }));

    EXPECT_TRUE(onOwnThread);
    std::map<int, double> lastBySender;
    for (double value : values) {
        const int sender = static_cast<int>(value) / posts;
        if (lastBySender.contains(sender)) {
            // Senders may interleave, so order is checked only among the values of one sender.
            EXPECT_LT(lastBySender[sender], value);
        }
        lastBySender[sender] = value;
    }
}

TEST(JobReporterTest, NothingArrivesOnceTheReceiverIsGone) {
    JobReporter reporter;
    auto receiver = std::make_unique<QObject>();
    int arrived = 0;
    QObject::connect(
        &reporter, &JobReporter::sent, receiver.get(), [&](const OperationMessage&) { ++arrived; },
        Qt::QueuedConnection);
    reporter.send(OutputLineMessage{QStringLiteral("one"), std::nullopt});
    reporter.send(OutputLineMessage{QStringLiteral("two"), std::nullopt});
    // Destroying the receiver drops the two calls still queued for it and ends the connection, so
    // the third message has no target.
    receiver.reset();
    std::thread([&reporter] { reporter.send(OutputLineMessage{QStringLiteral("three"), std::nullopt}); }).join();
    // Without running events the count would be zero even if a delivery were still waiting.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(arrived, 0);
}
