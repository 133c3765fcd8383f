// The owners of system handles: every handle is closed exactly once, on
// every path, unless it was handed on.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/unique_handle.h"

namespace {

// Handles are numbers here; the closer records each one it is given.
struct CountingTraits {
    using pointer = int;
    static inline std::vector<int> closed;
    static inline int refused = -1;  // the handle whose closing fails
    static pointer invalid() noexcept { return 0; }
    static bool close(pointer h) noexcept {
        closed.push_back(h);
        return h != refused;
    }
};
using Owner = UniqueHandle<CountingTraits>;

class UniqueHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        CountingTraits::closed.clear();
        CountingTraits::refused = -1;
    }
    std::vector<int>& closed = CountingTraits::closed;
};

TEST_F(UniqueHandleTest, TheOwnerClosesItsHandleOnceWhenItGoes) {
    { Owner owner(7); }
    EXPECT_EQ(closed, std::vector<int>{7});
    { Owner empty; }
    EXPECT_EQ(closed, std::vector<int>{7}) << "nothing to close";
}

TEST_F(UniqueHandleTest, AMoveAssignmentClosesTheHandleTheOwnerHeld) {
    {
        Owner held(1), other(2);
        held = std::move(other);
        EXPECT_EQ(closed, std::vector<int>{1});
        EXPECT_EQ(held.get(), 2);
        EXPECT_FALSE(other) << "the moved-from owner is empty";
        // Into itself: nothing changes.
        Owner& same = held;
        held = std::move(same);
        EXPECT_EQ(held.get(), 2);
        EXPECT_EQ(closed, std::vector<int>{1});
        // From an empty owner: the held handle goes, and the owner is empty.
        held = Owner();
        EXPECT_FALSE(held);
        EXPECT_EQ(closed, (std::vector<int>{1, 2}));
    }
    EXPECT_EQ(closed, (std::vector<int>{1, 2})) << "no handle is closed twice";
}

TEST_F(UniqueHandleTest, AMoveConstructionHandsTheHandleOn) {
    {
        Owner first(3);
        Owner second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), 3);
        EXPECT_TRUE(closed.empty());
    }
    EXPECT_EQ(closed, std::vector<int>{3});
}

TEST_F(UniqueHandleTest, ReleaseHandsTheHandleOnWithoutClosingIt) {
    {
        Owner owner(4);
        EXPECT_EQ(owner.release(), 4);
        EXPECT_FALSE(owner);
        EXPECT_EQ(owner.release(), CountingTraits::invalid());
    }
    EXPECT_TRUE(closed.empty());
}

TEST_F(UniqueHandleTest, ResetClosesTheOldHandleAndTakesTheNew) {
    {
        Owner owner;
        owner.reset(5);
        EXPECT_TRUE(closed.empty()) << "an empty owner has nothing to close";
        owner.reset(6);
        EXPECT_EQ(closed, std::vector<int>{5});
        EXPECT_EQ(owner.get(), 6);
        owner.reset();
        EXPECT_FALSE(owner);
        EXPECT_EQ(closed, (std::vector<int>{5, 6}));
    }
    EXPECT_EQ(closed, (std::vector<int>{5, 6}));
}

// close() says whether the system closed the handle; an empty owner has
// nothing to close, which is no failure. The owner is empty afterwards
// either way, so that a failed close is never tried again.
TEST_F(UniqueHandleTest, CloseSaysWhetherTheSystemClosedTheHandle) {
    CountingTraits::refused = 9;
    Owner empty, closes(8), refuses(9);
    EXPECT_TRUE(empty.close());
    EXPECT_TRUE(closes.close());
    EXPECT_FALSE(refuses.close());
    EXPECT_FALSE(closes);
    EXPECT_FALSE(refuses);
    EXPECT_EQ(closed, (std::vector<int>{8, 9}));
}

// The system's own closer: an event handed over by a move-assignment is
// closed by the system, not leaked.
TEST(UniqueKernelHandle, AMoveAssignmentClosesTheSystemsHandle) {
    UniqueKernelHandle held(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(held);
    const HANDLE old = held.get();
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(old, &flags));
    held = UniqueKernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(held);
    EXPECT_FALSE(GetHandleInformation(old, &flags)) << "the old event is still open";
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    EXPECT_TRUE(held.close());
    EXPECT_FALSE(UniqueFile(INVALID_HANDLE_VALUE)) << "CreateFileW's failure holds nothing";
}

} // namespace
