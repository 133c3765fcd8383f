// The one-shot channel between the window thread and its starter.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ui/one_shot_channel.h"

namespace {

TEST(OneShotChannel, ReceiverWaitsForTheValueSentFromAnotherThread) {
    auto [sender, receiver] = make_one_shot_channel<std::uint32_t>();
    // The thread's function owns the sender, which is destroyed when the thread ends.
    std::thread t([s = std::move(sender)]() mutable {
        // The delay makes it likely that receive is already waiting when the value arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(s.send(1234));
        // The value stays delivered although the sender goes away right after.
    });
    EXPECT_EQ(receiver.receive(), 1234u);
    t.join();
}

TEST(OneShotChannel, SenderGoneWithoutValueWakesTheReceiverEmpty) {
    auto [sender, receiver] = make_one_shot_channel<std::uint32_t>();
    // The captured sender is never used: its destruction at the end of the thread is what must
    // wake the receiver.
    std::thread t([s = std::move(sender)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    EXPECT_EQ(receiver.receive(), std::nullopt);
    t.join();
}

TEST(OneShotChannel, OnlyTheFirstValueIsSentAndNoneAfterTheReceiverLeft) {
    {
        auto [sender, receiver] = make_one_shot_channel<int>();
        EXPECT_TRUE(sender.send(1));
        // The refused value must not replace the first, so receive still gives 1.
        EXPECT_FALSE(sender.send(2));
        EXPECT_EQ(receiver.receive(), 1);
    }
    {
        auto [sender, receiver] = make_one_shot_channel<int>();
        receiver.close();
        EXPECT_FALSE(sender.send(1)) << "nobody waits: the window thread must learn it";
    }
    {
        auto [sender, receiver] = make_one_shot_channel<int>();
        EXPECT_TRUE(sender.send(7));
        EXPECT_EQ(receiver.receive(), 7);
        // Taking the value does not free the channel for another one.
        EXPECT_FALSE(sender.send(8));
    }
}

} // namespace
