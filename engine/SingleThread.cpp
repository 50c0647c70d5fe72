/*
 * Runs a routine on a std::thread in a loop that checks a stop flag between calls; BeginThread and
 * StopThread take turns on a mutex.
 */
#include "engine/SingleThread.h"

#include <pthread.h>

CSingleThread::CSingleThread(const char* name) : m_strName(name ? name : "") {}

CSingleThread::~CSingleThread()
{
    StopThread();
}

bool CSingleThread::BeginThread(PFN_THREAD_ROUTINE routine, void* argument, int, int)
{
    std::lock_guard<std::mutex> guard(m_mtxControl);
    if (!routine || m_thread.joinable())
        return false;
    // Cleared on each start, so a thread begun again after StopThread loops again.
    m_bStop.store(false, std::memory_order_release);
    m_bRunning.store(true, std::memory_order_release);
    m_thread = std::thread(&CSingleThread::Run, this, routine, argument);
    return true;
}

void CSingleThread::StopThread()
{
    // Set before the mutex is taken, so a loop already running sees it even while another call
    // holds the lock.
    m_bStop.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> guard(m_mtxControl);
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // Cannot join ourselves; the loop ends after this call of the routine.
        m_thread.detach();
        return;
    }
    m_thread.join();
}

void CSingleThread::Run(PFN_THREAD_ROUTINE routine, void* argument)
{
    if (!m_strName.empty()) {
        // Linux thread names hold at most 15 characters.
        pthread_setname_np(pthread_self(), m_strName.substr(0, 15).c_str());
    }
    // The flag is read only between calls, so StopThread's join waits for the current call to
    // return.
    while (!m_bStop.load(std::memory_order_acquire))
        routine(argument);
    m_bRunning.store(false, std::memory_order_release);
}
