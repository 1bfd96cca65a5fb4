// Bounded waits for tests that watch another thread: a wait that times out
// fails the test instead of hanging the run.
#pragma once
#include <chrono>
#include <thread>

// Polls `done` until it holds or `limitMs` pass; true when it held.
template <class Fn>
bool tst_WaitUntil(Fn done, int limitMs = 20000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::yield();
    }
    return true;
}
