// One worker thread that calls a routine again and again until it is stopped.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

typedef bool (*PFN_THREAD_ROUTINE)(void* argument);

class CSingleThread {
public:
    explicit CSingleThread(const char* name = nullptr);
    ~CSingleThread();
    CSingleThread(const CSingleThread&) = delete;
    CSingleThread& operator=(const CSingleThread&) = delete;

    // Starts a thread calling routine(argument) with no pause of its own between calls.
    // The two reserved values are not read. False when a thread is already running.
    bool BeginThread(PFN_THREAD_ROUTINE routine, void* argument, int reserved1, int reserved2);
    // Returns once the routine is not running and will not be called again. Called from the
    // thread itself it only asks the loop to end.
    void StopThread();
    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }
    const std::string& GetName() const { return m_strName; }

private:
    void Run(PFN_THREAD_ROUTINE routine, void* argument);

    std::string m_strName;
    std::mutex m_mtxControl; // serialises BeginThread and StopThread
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRunning{false};
};
