#pragma once
// TTask<T> is a coroutine that a tool-chain flow is written as: it reads
// like the sequence of steps it is (compile, link, identify, download), but
// every co_await of a tool run suspends it and gives the thread back to the
// event loop; the run's end resumes it. So a flow never pumps events itself
// and nothing it touches can be destroyed under its feet by re-entry.
//
// A task starts when it is awaited or handed to TTaskJob. Destroying a task
// (or the job holding it) destroys its frame with every local in it: a
// suspended flow is stopped that way, its runners kill their tools.
//
// GCC 12 miscompiles a co_await inside a condition (if, while, ?:, &&, ||):
// the coroutine never runs its body; a ?: among the arguments of an awaited
// call frees its temporary twice; a braced list among them does not compile.
// Take results and arguments into locals first.

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

template <class T>
class TTask;

namespace TaskDetail {

// Resumes whoever awaited the finished task; a task nobody awaits tells its job.
struct TFinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept
    {
        auto& promise = h.promise();
        if (promise.Continuation)
            return promise.Continuation;
        // The job may destroy this frame: nothing of it is touched afterwards.
        if (std::function<void()> done = std::move(promise.OnDone))
            done();
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

struct TPromiseBase {
    std::coroutine_handle<> Continuation;
    std::function<void()> OnDone;
    std::exception_ptr Error;

    std::suspend_always initial_suspend() const noexcept { return {}; }
    TFinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { Error = std::current_exception(); }
    void Rethrow() const
    {
        if (Error)
            std::rethrow_exception(Error);
    }
};

template <class T>
struct TPromise : TPromiseBase {
    std::optional<T> Value;
    TTask<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& value)
    {
        Value.emplace(std::forward<U>(value));
    }
    T Take()
    {
        Rethrow();
        return std::move(*Value);
    }
};

template <>
struct TPromise<void> : TPromiseBase {
    TTask<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void Take() const { Rethrow(); }
};

} // namespace TaskDetail

template <class T = void>
class [[nodiscard]] TTask {
public:
    using promise_type = TaskDetail::TPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    TTask() = default;
    explicit TTask(Handle handle) : m_handle(handle) {}
    TTask(TTask&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    TTask& operator=(TTask&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    TTask(const TTask&) = delete;
    TTask& operator=(const TTask&) = delete;
    ~TTask() { Reset(); }

    // Awaiting runs the task and answers its result (or throws its exception).
    auto operator co_await() && noexcept
    {
        struct TAwaiter {
            Handle handle;
            bool await_ready() const noexcept { return !handle || handle.done(); }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
            {
                handle.promise().Continuation = awaiting;
                return handle;
            }
            T await_resume() { return handle.promise().Take(); }
        };
        return TAwaiter{m_handle};
    }

    // For TTaskJob: starts the task; done is called when it has finished.
    void Launch(std::function<void()> done)
    {
        m_handle.promise().OnDone = std::move(done);
        m_handle.resume();
    }
    // The result of a finished task.
    T Result() { return m_handle.promise().Take(); }

private:
    void Reset()
    {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }
    Handle m_handle;
};

template <class T>
TTask<T> TaskDetail::TPromise<T>::get_return_object() noexcept
{
    return TTask<T>(std::coroutine_handle<TPromise<T>>::from_promise(*this));
}

inline TTask<void> TaskDetail::TPromise<void>::get_return_object() noexcept
{
    return TTask<void>(std::coroutine_handle<TPromise<void>>::from_promise(*this));
}

// Runs a task to its end in the background of the event loop. Destroying the
// job stops the task where it is suspended.
template <class T = void>
class TTaskJob {
public:
    TTaskJob() = default;
    TTaskJob(const TTaskJob&) = delete;
    TTaskJob& operator=(const TTaskJob&) = delete;

    // Starts task (a job still running is stopped first); done receives the
    // finished task, to take its result or exception.
    void Start(TTask<T> task, std::function<void(TTask<T>&)> done = {})
    {
        Stop();
        m_task = std::move(task);
        m_done = std::move(done);
        m_running = true;
        m_task.Launch([this] {
            m_running = false;
            // The handler may start the next job on this one.
            std::function<void(TTask<T>&)> handler = std::move(m_done);
            TTask<T> finished = std::move(m_task);
            if (handler)
                handler(finished);
        });
    }
    // Stops a running task; its done handler is never called.
    void Stop()
    {
        m_running = false;
        m_done = nullptr;
        m_task = TTask<T>();
    }
    bool Running() const { return m_running; }

private:
    TTask<T> m_task;
    std::function<void(TTask<T>&)> m_done;
    bool m_running = false;
};

// Runs task to its end and answers its result, processing the program's
// events meanwhile: for the command line and tests, never for a window's
// flows (they await instead).
template <class T>
T WaitForTask(TTask<T> task);

namespace TaskDetail {
// An event loop that runs until Quit, also when Quit came first.
class TWaitLoop {
public:
    TWaitLoop();
    ~TWaitLoop();
    TWaitLoop(const TWaitLoop&) = delete;
    TWaitLoop& operator=(const TWaitLoop&) = delete;
    void Quit();
    void Exec();

private:
    struct TImpl;
    TImpl* m_impl;
};
} // namespace TaskDetail

template <class T>
T WaitForTask(TTask<T> task)
{
    TaskDetail::TWaitLoop loop;
    task.Launch([&loop] { loop.Quit(); });
    loop.Exec();
    return task.Result();
}
