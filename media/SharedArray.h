// A growable array whose storage is shared between copies.
//
// Assigning one array to another makes both use one storage block whose reference count is
// changed atomically; the first change through either copies the block first; releasing the
// last user frees it. Appending to a full array makes the capacity twice the new count,
// SetSize/Reserve grow to exactly the size asked, and RemoveAt moves the rest forward.
//
// One array object is not itself thread-safe: two threads may each hold a copy of the same
// storage, but a single object is used by one thread at a time (the engine's locks see to that).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

template <typename T>
class CSharedArray {
public:
    CSharedArray() = default;
    CSharedArray(const CSharedArray& other) : m_pBlock(other.m_pBlock) { AddRef(); }
    CSharedArray(CSharedArray&& other) noexcept : m_pBlock(std::exchange(other.m_pBlock, nullptr)) {}
    ~CSharedArray() { Release(); }

    CSharedArray& operator=(const CSharedArray& other)
    {
        if (m_pBlock != other.m_pBlock) {
            Block* previous = m_pBlock;
            m_pBlock = other.m_pBlock;
            AddRef();
            ReleaseBlock(previous);
        }
        return *this;
    }
    CSharedArray& operator=(CSharedArray&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_pBlock = std::exchange(other.m_pBlock, nullptr);
        }
        return *this;
    }

    std::size_t GetSize() const { return m_pBlock ? m_pBlock->items.size() : 0; }
    std::size_t GetCapacity() const { return m_pBlock ? m_pBlock->items.capacity() : 0; }
    bool IsEmpty() const { return GetSize() == 0; }
    // True when this array and other use one storage block (for tests and diagnostics).
    bool SharesStorageWith(const CSharedArray& other) const { return m_pBlock && m_pBlock == other.m_pBlock; }

    const T* GetData() const { return m_pBlock ? m_pBlock->items.data() : nullptr; }
    const T& operator[](std::size_t index) const { return m_pBlock->items[index]; }
    const T& GetAt(std::size_t index) const { return m_pBlock->items[index]; }

    // Mutable access detaches from shared storage first.
    T* GetWritableData()
    {
        Detach();
        return m_pBlock ? m_pBlock->items.data() : nullptr;
    }
    T& ElementAt(std::size_t index)
    {
        Detach();
        return m_pBlock->items[index];
    }
    void SetAt(std::size_t index, const T& value) { ElementAt(index) = value; }

    std::size_t Add(const T& value)
    {
        if (Contains(&value)) {
            T keep(value); // growing may move or free the storage value lives in
            Grow(GetSize() + 1);
            m_pBlock->items.push_back(std::move(keep));
        } else {
            Grow(GetSize() + 1);
            m_pBlock->items.push_back(value);
        }
        return m_pBlock->items.size() - 1;
    }
    void Append(const T* values, std::size_t count)
    {
        if (count == 0)
            return;
        if (Contains(values)) {
            const std::vector<T> keep(values, values + count);
            Grow(GetSize() + count);
            m_pBlock->items.insert(m_pBlock->items.end(), keep.begin(), keep.end());
            return;
        }
        Grow(GetSize() + count);
        m_pBlock->items.insert(m_pBlock->items.end(), values, values + count);
    }
    void Append(const CSharedArray& other)
    {
        if (other.IsEmpty())
            return;
        const CSharedArray keep(other); // other may be this array
        Append(keep.GetData(), keep.GetSize());
    }

    // Grows the capacity to exactly count (never shrinks).
    void Reserve(std::size_t count)
    {
        Detach(count);
        if (m_pBlock->items.capacity() < count)
            m_pBlock->items.reserve(count);
    }
    // Sets the element count; new elements are value-initialised. The capacity grows to exactly
    // the count when it must grow.
    void SetSize(std::size_t count)
    {
        if (count == 0) {
            Release();
            return;
        }
        Reserve(count);
        m_pBlock->items.resize(count);
    }
    void RemoveAt(std::size_t index, std::size_t count = 1)
    {
        const std::size_t size = GetSize();
        if (index >= size || count == 0)
            return;
        count = std::min(count, size - index);
        Detach();
        auto first = m_pBlock->items.begin() + static_cast<std::ptrdiff_t>(index);
        m_pBlock->items.erase(first, first + static_cast<std::ptrdiff_t>(count));
    }
    // Empties the array and lets go of its storage.
    void RemoveAll() { Release(); }

private:
    struct Block {
        std::atomic<int> refs{1};
        std::vector<T> items;
    };

    void AddRef()
    {
        if (m_pBlock)
            m_pBlock->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void ReleaseBlock(Block* block)
    {
        if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            FreeBlock(block);
    }
    // Out of line: when a copy detaches while another still reads the old block, GCC's
    // -Wuse-after-free cannot see that the count keeps that block alive and warns in callers.
    [[gnu::noinline]] static void FreeBlock(Block* block) { delete block; }
    void Release() { ReleaseBlock(std::exchange(m_pBlock, nullptr)); }

    // True when p points at one of this array's elements.
    bool Contains(const T* p) const
    {
        const T* first = GetData();
        return first && !std::less<const T*>()(p, first) && std::less<const T*>()(p, first + GetSize());
    }

    // Makes this array the only user of its storage, with room for at least minCapacity.
    void Detach(std::size_t minCapacity = 0)
    {
        if (!m_pBlock) {
            m_pBlock = new Block;
            return;
        }
        if (m_pBlock->refs.load(std::memory_order_acquire) == 1)
            return;
        auto* copy = new Block;
        copy->items.reserve(std::max(minCapacity, m_pBlock->items.capacity()));
        copy->items.assign(m_pBlock->items.begin(), m_pBlock->items.end());
        ReleaseBlock(std::exchange(m_pBlock, copy));
    }
    // Before appending up to newCount elements: a full array doubles to twice the new count.
    void Grow(std::size_t newCount)
    {
        Detach();
        if (m_pBlock->items.capacity() < newCount)
            m_pBlock->items.reserve(newCount * 2);
    }

    Block* m_pBlock = nullptr;
};
