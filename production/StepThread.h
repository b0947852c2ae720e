#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kelvor::production {

// A thread of its own that runs the steps given to it, one at a time and in order. It may be
// started before there is anything for it: a program makes it first, so that no other thread
// is started while it loads libraries (a new thread waits for the loader).
class StepThread {
  public:
    using Step = std::function<void()>;

    StepThread();
    // Runs what is queued, then ends the thread.
    ~StepThread();
    StepThread(const StepThread&) = delete;
    StepThread& operator=(const StepThread&) = delete;

    void Post(Step step);
    // Runs step on the thread and returns when it is done.
    void Wait(const Step& step);

  private:
    void Run();

    std::mutex lock_;
    std::condition_variable queued_;
    std::deque<Step> steps_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kelvor::production
