#pragma once

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

// Splitting one big piece of work over a few threads. Small jobs stay on the calling thread:
// starting a thread costs tens of microseconds, and touching fresh memory from several
// threads at once is what makes big copies quick on this kind of machine.
namespace platform {

// How many threads a job of `units` is worth when each thread should get at least
// `unitsPerThread` of them: 1 for small jobs, at most 8.
inline int threadsFor(qsizetype units, qsizetype unitsPerThread)
{
    const qsizetype hardware = std::max(1u, std::thread::hardware_concurrency());
    return int(
        std::clamp<qsizetype>(units / std::max<qsizetype>(unitsPerThread, 1), 1, std::min<qsizetype>(hardware, 8)));
}

// Calls job(0) ... job(count - 1), each on a thread of its own (job(0) on the calling one),
// and returns once all have returned. The first exception a job threw is thrown again here,
// after every thread has ended.
inline void runInParallel(int count, const std::function<void(int)> &job)
{
    if (count <= 1) {
        if (count == 1)
            job(0);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<size_t>(count));
    std::vector<std::thread> threads;
    threads.reserve(size_t(count - 1));
    auto guarded = [&](int i) {
        try {
            job(i);
        } catch (...) {
            errors[size_t(i)] = std::current_exception();
        }
    };
    for (int i = 1; i < count; ++i) {
        try {
            threads.emplace_back(guarded, i);
        } catch (...) {
            guarded(i); // no thread to be had: do that part here
        }
    }
    guarded(0);
    for (std::thread &t : threads)
        t.join();
    for (const std::exception_ptr &e : errors)
        if (e)
            std::rethrow_exception(e);
}

} // namespace platform
