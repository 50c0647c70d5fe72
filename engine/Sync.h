// A lock that one thread holds at a time. Never taken twice by the same thread.
#pragma once

#include <mutex>
#include <string>

class CSync {
public:
    explicit CSync(const char* name = nullptr) : m_strName(name ? name : "") {}
    CSync(const CSync&) = delete;
    CSync& operator=(const CSync&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    const std::string& GetName() const { return m_strName; }

    // Lets std::lock_guard / std::unique_lock hold a CSync.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    std::mutex m_mutex;
    std::string m_strName;
};

// Holds a CSync for the life of a scope.
class CSyncLock {
public:
    explicit CSyncLock(CSync& sync) : m_sync(sync) { m_sync.Lock(); }
    ~CSyncLock() { m_sync.Unlock(); }
    CSyncLock(const CSyncLock&) = delete;
    CSyncLock& operator=(const CSyncLock&) = delete;

private:
    CSync& m_sync;
};
