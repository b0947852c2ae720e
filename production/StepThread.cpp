/*
 * Runs queued steps on a single thread. Post appends under lock_ and wakes Run, which calls each
 * step with the lock released, so a step may itself post more. The destructor sets stopping_ and
 * joins, and Wait is a Post that blocks its caller until the step is done.
 */
#include "production/StepThread.h"

namespace kelvor::production {

// thread_ is declared last, so the lock, the queue and the flag exist before Run touches them.
StepThread::StepThread() : thread_([this] { Run(); }) {}

StepThread::~StepThread() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    queued_.notify_one();
    // Joined to its very end: libraries used on it free their per-thread state as it ends.
    thread_.join();
}

void StepThread::Run() {
    while (true) {
        Step step;
        {
            std::unique_lock<std::mutex> hold(lock_);
            queued_.wait(hold, [this] { return stopping_ || !steps_.empty(); });
            // The wait ended with an empty queue, so stopping_ is set; queued steps are run before
            // this is reached.
            if (steps_.empty()) return;
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        step();
    }
}

void StepThread::Post(Step step) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        steps_.push_back(std::move(step));
    }
    queued_.notify_one();
}

// Not to be called from a step: the thread would wait for itself. Notifying under doneLock keeps
// these locals alive until the step has finished with them.
void StepThread::Wait(const Step& step) {
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    Post([&] {
        step();
        const std::lock_guard<std::mutex> hold(doneLock);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock<std::mutex> hold(doneLock);
    doneSignal.wait(hold, [&] { return done; });
}

}  // namespace kelvor::production
