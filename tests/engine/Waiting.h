// Waiting in the engine tests: for a condition another thread makes true, for the player to
// reach the end, and times on the monotonic clock as plain seconds.
#pragma once

#include "engine/ESVMediaPlayer.h"

#include <chrono>
#include <thread>

template <typename Predicate>
bool WaitFor(Predicate predicate, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline double Seconds(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Until the reader has reached the end of the recording (or Stop) and gone idle.
inline bool WaitUntilEnded(const CESVMediaPlayer& player, std::chrono::milliseconds limit = std::chrono::milliseconds(30000))
{
    return WaitFor([&] { return player.m_nState.load() == CESVMediaPlayer::kStateStopped && !player.IsRunning(); },
                   limit);
}
