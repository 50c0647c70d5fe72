/*
 * Checks CSharedArray as a copy-on-write array. Copies and assignments share one storage block,
 * and each writing call first gives the writing copy a block of its own. The block is freed with
 * its last owner. Appending to a full array makes room for twice the new count, while Reserve and
 * SetSize reserve exactly what is asked. Further cases cover removal ranges, arrays nested in
 * arrays, adding an array's own elements while it grows, and copies taken and dropped from two
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "media/SharedArray.h"

namespace {

template <typename T>
std::vector<T> Values(const CSharedArray<T>& array)
{
    // Copies the elements out through const access only, so reading contents for a comparison
    // never goes through a writing call.
    return std::vector<T>(array.GetData(), array.GetData() + array.GetSize());
}

CSharedArray<int> Make(std::initializer_list<int> values)
{
    CSharedArray<int> array;
    for (int v : values)
        array.Add(v);
    return array;
}

TEST(SharedArray, AssignmentSharesStorage)
{
    CSharedArray<int> a = Make({1, 2, 3});
    CSharedArray<int> b;
    b = a;
    const CSharedArray<int> c(a);
    EXPECT_TRUE(a.SharesStorageWith(b));
    EXPECT_TRUE(a.SharesStorageWith(c));
    EXPECT_EQ(a.GetData(), b.GetData());
    b = b; // self-assignment keeps the sharing intact
    EXPECT_TRUE(a.SharesStorageWith(b));
    EXPECT_EQ(Values(b), (std::vector<int>{1, 2, 3}));
}

// Every kind of change through either copy first gives that copy storage of its own.
TEST(SharedArray, FirstWriteThroughEitherCopyCopies)
{
    using Change = void (*)(CSharedArray<int>&);
    // One entry per writing call. Append(x) appends the array to itself, so that copy ends with
    // six elements.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"Add", [](CSharedArray<int>& x) { x.Add(9); }},
        {"SetAt", [](CSharedArray<int>& x) { x.SetAt(0, 9); }},
        {"ElementAt", [](CSharedArray<int>& x) { x.ElementAt(1) = 9; }},
        {"GetWritableData", [](CSharedArray<int>& x) { x.GetWritableData()[2] = 9; }},
        {"RemoveAt", [](CSharedArray<int>& x) { x.RemoveAt(0); }},
        {"SetSize", [](CSharedArray<int>& x) { x.SetSize(5); }},
        {"Append", [](CSharedArray<int>& x) { x.Append(x); }},
    };
    for (const auto& [name, change] : changes) {
        for (int writer = 0; writer < 2; ++writer) {
            CSharedArray<int> first = Make({1, 2, 3});
            CSharedArray<int> second = first;
            // Each change runs once through the original and once through the copy, showing that
            // unsharing does not depend on which side wrote.
            CSharedArray<int>& changed = writer == 0 ? first : second;
            const CSharedArray<int>& kept = writer == 0 ? second : first;
            change(changed);
            EXPECT_FALSE(first.SharesStorageWith(second)) << name << " through copy " << writer;
            EXPECT_EQ(Values(kept), (std::vector<int>{1, 2, 3})) << name << " through copy " << writer;
            // The changed copy must also differ, so a call that silently left the values alone
            // still fails.
            EXPECT_NE(Values(changed), (std::vector<int>{1, 2, 3})) << name << " through copy " << writer;
        }
    }
}

TEST(SharedArray, AppendingToFullArrayDoublesTheNewCount)
{
    CSharedArray<int> array;
    std::vector<std::size_t> capacities;
    for (int i = 0; i < 20; ++i) {
        array.Add(i);
        capacities.push_back(array.GetCapacity());
    }
    // Whenever the array is full, the next append makes room for twice the new count.
    EXPECT_EQ(capacities[0], 2u);
    EXPECT_EQ(capacities[2], 6u);
    EXPECT_EQ(capacities[6], 14u);
    EXPECT_EQ(capacities[14], 30u);
    EXPECT_EQ(capacities[19], 30u);

    CSharedArray<int> block;
    const int values[5] = {1, 2, 3, 4, 5};
    block.Append(values, 5);
    // Appending five at once to an empty array follows the same rule: room for 2×5 = 10.
    EXPECT_EQ(block.GetCapacity(), 10u);
}

TEST(SharedArray, ReserveAndSetSizeGrowExactly)
{
    CSharedArray<std::uint32_t> array;
    array.Reserve(37);
    EXPECT_EQ(array.GetCapacity(), 37u);
    EXPECT_EQ(array.GetSize(), 0u);
    array.Reserve(10); // never shrinks
    EXPECT_EQ(array.GetCapacity(), 37u);

    CSharedArray<std::uint32_t> sized;
    sized.SetSize(100);
    EXPECT_EQ(sized.GetCapacity(), 100u);
    EXPECT_EQ(sized.GetSize(), 100u);
    EXPECT_EQ(sized[99], 0u);
    // Shrinking to zero releases the block instead of keeping its capacity.
    sized.SetSize(0);
    EXPECT_EQ(sized.GetCapacity(), 0u);
    EXPECT_EQ(sized.GetData(), nullptr);
}

TEST(SharedArray, RemoveAtMovesTheRestForward)
{
    struct Case {
        std::size_t index, count;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {0, 1, {2, 3, 4, 5}}, {2, 2, {1, 2, 5}}, {4, 1, {1, 2, 3, 4}}, {3, 10, {1, 2, 3}},
        {5, 1, {1, 2, 3, 4, 5}}, {0, 0, {1, 2, 3, 4, 5}}, {0, 5, {}},
    };
    for (const Case& c : cases) {
        CSharedArray<int> array = Make({1, 2, 3, 4, 5});
        array.RemoveAt(c.index, c.count);
        EXPECT_EQ(Values(array), c.expected) << c.index << "," << c.count;
    }
}

// Counts its live instances, to see the storage freed with its last user.
struct Tracked {
    // An inline static atomic, so one counter is shared across tests and by both threads of the
    // threaded test.
    static inline std::atomic<int> live{0};
    int value = 0;
    Tracked() { ++live; }
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};

TEST(SharedArray, LastUserFreesStorage)
{
    ASSERT_EQ(Tracked::live.load(), 0);
    {
        auto a = std::make_unique<CSharedArray<Tracked>>();
        a->SetSize(4);
        CSharedArray<Tracked> b = *a;
        CSharedArray<Tracked> c;
        c = b;
        EXPECT_EQ(Tracked::live.load(), 4);
        // Dropping a leaves b and c sharing the block, so all four elements stay alive.
        a.reset();
        EXPECT_EQ(Tracked::live.load(), 4);
        // RemoveAll on b releases only b's hold on the block; c still sees four elements.
        b.RemoveAll();
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(c.GetSize(), 4u);
        EXPECT_EQ(Tracked::live.load(), 4);
        // The move hands over c's block without copying elements, as the unchanged live count of 4
        // shows.
        CSharedArray<Tracked> moved = std::move(c);
        EXPECT_TRUE(c.IsEmpty());
        EXPECT_EQ(Tracked::live.load(), 4);
    }
    // Leaving the scope destroys moved, the last owner, so all four elements are destroyed.
    EXPECT_EQ(Tracked::live.load(), 0);
}

TEST(SharedArray, NestedArraysShareIndependently)
{
    CSharedArray<CSharedArray<std::uint8_t>> blocks;
    CSharedArray<std::uint8_t> bytes;
    bytes.Add(7);
    blocks.Add(bytes);
    CSharedArray<CSharedArray<std::uint8_t>> copy = blocks;
    // ElementAt unshares the outer array, but the inner array it returns still shares with
    // blocks[0] and bytes until Add unshares it too. So only copy[0] grows.
    copy.ElementAt(0).Add(8);
    EXPECT_EQ(blocks[0].GetSize(), 1u);
    EXPECT_EQ(copy[0].GetSize(), 2u);
    EXPECT_EQ(bytes.GetSize(), 1u);
}

// Two threads each take copies of one shared block, write to them and let them go; the block must
// survive until the last release and no copy may see another's writes.
TEST(SharedArray, CopiesAndReleasesFromTwoThreads)
{
    CSharedArray<Tracked> source;
    source.SetSize(64);
    for (std::size_t i = 0; i < 64; ++i)
        source.ElementAt(i).value = static_cast<int>(i);
    // keep holds the block while source drops its own hold below and the threads run, so the
    // original values can be checked afterwards.
    const CSharedArray<Tracked> keep = source;

    std::atomic<bool> sawForeignWrite{false};
    // mine is taken by value, so each thread starts with its own reference to the shared block.
    // other is assigned from copy before any write, so each write must unshare copy and leave
    // other with the index values.
    const auto work = [&](CSharedArray<Tracked> mine, int mark) {
        for (int round = 0; round < 2000; ++round) {
            CSharedArray<Tracked> copy = mine;
            CSharedArray<Tracked> other;
            other = copy;
            if (round % 3 == 0)
                copy.ElementAt(round % 64).value = mark;
            if (other[round % 64].value != round % 64)
                sawForeignWrite = true;
        }
    };
    std::thread a(work, source, -1);
    std::thread b(work, source, -2);
    source.RemoveAll();
    a.join();
    b.join();
    EXPECT_FALSE(sawForeignWrite.load());
    for (std::size_t i = 0; i < 64; ++i)
        ASSERT_EQ(keep[i].value, static_cast<int>(i));
}

} // namespace

namespace {

// Adding an element of the array itself must survive the growth that moves the storage.
TEST(SharedArray, AddsItsOwnElementsWhileGrowing)
{
    CSharedArray<std::vector<int>> array;
    array.Add(std::vector<int>(100, 7));
    array.Add(std::vector<int>(50, 8));
    // The array is full, so the next Add must move the storage while its argument still refers
    // into the old block.
    ASSERT_EQ(array.GetSize(), array.GetCapacity());
    array.Add(array[0]);
    ASSERT_EQ(array.GetSize(), 3u);
    EXPECT_EQ(array[2], std::vector<int>(100, 7));

    CSharedArray<int> numbers;
    numbers.Add(1);
    numbers.Add(2);
    ASSERT_EQ(numbers.GetSize(), numbers.GetCapacity());
    // The same holds for Append from the array's own data pointer while full.
    numbers.Append(numbers.GetData(), 2);
    EXPECT_EQ(Values(numbers), (std::vector<int>{1, 2, 1, 2}));
}

} // namespace
