/*
 * Tests a ReplyPort as a queue between threads: any thread may post, and the receiver is woken by
 * a Qt event and takes the messages on its own thread. One test floods it from several senders and
 * checks thread, count and order; the other closes a port that still has a message waiting.
 */
#include <QObject>

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "job_harness.h"
#include "services/reply_port.h"

namespace {

// Takes every message when woken, noting whether that happened on its own thread.
class Receiver : public QObject {
public:
    std::shared_ptr<ReplyPort> port;
    std::vector<double> values;
    bool onOwnThread = true;

protected:
    // Empties the queue at each wake-up, so it does not depend on one event per message; a null
    // from take ends the loop. The cast is unchecked and holds because this test posts nothing but
    // ProgressMessage.
    void customEvent(QEvent*) override {
        onOwnThread &= QThread::currentThread() == thread();
        while (std::unique_ptr<OperationMessage> message = port->take())
            values.push_back(static_cast<ProgressMessage&>(*message).progress);
    }
};

} // namespace

TEST(ReplyPortTest, PostsFromManyThreadsArriveInOrderOnTheOwnerThread) {
    constexpr int threads = 4;
    constexpr int posts = 2000;
    Receiver receiver;
    receiver.port = std::make_shared<ReplyPort>(&receiver, QEvent::User);
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([port = receiver.port, t] {
            // Each value carries its sender and its place: sender 2 at i = 5 posts 4005, and 4005
            // / 2000 gives 2 again.
            for (int i = 0; i < posts; ++i)
                port->post(std::make_unique<ProgressMessage>(t * posts + i));
        });
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_TRUE(waitFor([&] { return receiver.values.size() == size_t{threads * posts}; }));

    EXPECT_TRUE(receiver.onOwnThread);
    std::map<int, double> lastBySender;
    for (double value : receiver.values) {
        const int sender = static_cast<int>(value) / posts;
        // Order is promised per sender only; messages of different senders may mix freely.
        if (lastBySender.contains(sender)) {
            EXPECT_LT(lastBySender[sender], value);
        }
        lastBySender[sender] = value;
    }
}

TEST(ReplyPortTest, ClosedPortDropsWaitingAndLaterMessages) {
    ReplyPort port(nullptr, QEvent::User);
    port.post(std::make_unique<OutputLineMessage>(QStringLiteral("one")));
    port.post(std::make_unique<OutputLineMessage>(QStringLiteral("two")));
    const std::unique_ptr<OperationMessage> first = port.take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<OutputLineMessage&>(*first).line, QStringLiteral("one"));
    // "two" is still waiting here and is dropped by the close, and "three" is refused after it, so
    // take has nothing to give.
    port.close();
    port.post(std::make_unique<OutputLineMessage>(QStringLiteral("three")));
    EXPECT_TRUE(port.isClosed());
    EXPECT_EQ(port.take(), nullptr);
}
