// The report worker: one thread per run that frees itself when the run is
// over, the manual-reset events the GUI thread and the worker hand a run over
// with, and the message boxes that any thread may show on the GUI thread.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

namespace quillet {

// A manual-reset event: once set it stays set until reset, and releases every
// waiter. Waits are bounded in milliseconds.
class TEvent {
public:
    TEvent() = default;
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event was set within Ms milliseconds.
    bool WaitFor(unsigned Ms);
    // Called (from the setting thread) every time the event is set, so that a
    // waiter in an event loop can be woken; an empty one removes it.
    void SetWaker(std::function<void()> Waker);

private:
    mutable std::mutex FLock;
    std::condition_variable FCond;
    bool FSet = false;
    std::function<void()> FWaker;
};

// Waits for Event at most Ms milliseconds. On the GUI thread the wait goes on
// serving posted events (user input excepted), above all the worker's calls
// that show a message box: a worker waiting for the GUI thread while the GUI
// thread waits for the worker would hang both. Elsewhere a plain wait.
bool WaitServing(TEvent& Event, unsigned Ms);

// True on the thread of the QCoreApplication (or when there is none).
bool IsGuiThread();

class TWorkThread {
public:
    using TExecProc = std::function<void()>;
    using TExceptProc = std::function<void(std::exception_ptr)>;

    // Created suspended; the creator sets the procedures and calls Resume.
    TWorkThread() = default;
    TWorkThread(const TWorkThread&) = delete;
    TWorkThread& operator=(const TWorkThread&) = delete;

    // The run's body.
    TExecProc ExecProc;
    // Gets an exception that escapes ExecProc, cancellation excepted.
    TExceptProc ExceptProc;
    // Called last on the worker, when nothing of the run touches its owner
    // any more.
    std::function<void()> TerminateProc;

    // Starts the thread. The object belongs to the thread from here on and is
    // deleted by it when Execute has returned; nobody joins it.
    void Resume();
    // Shows S on the GUI thread and returns when the box has been closed.
    void ShowMsg(const std::string& S);
    // Runs Method on the GUI thread and waits for it.
    static void Synchronize(const std::function<void()>& Method);

private:
    ~TWorkThread() = default;
    void Execute();
    void DoTerminate();

    std::string Msg;
};

// The worker of the current run; nullptr when no run has a worker.
extern std::atomic<TWorkThread*> WorkThread;

// What shows a message on the GUI thread. The default is a message box with
// an OK button (standard error when there is no QApplication); tests put a
// recorder here. Returns the previous one; an empty one restores the default.
using TMessageBoxProc = std::function<void(const QString& Text)>;
TMessageBoxProc SetMessageBoxProc(TMessageBoxProc Proc);

// Routes ShowMessageSync to the message box procedure, marshalled to the GUI
// thread from any other thread. The component installs it when the first one
// is created; a host that wants its own sink sets it after that.
void InstallMessageSink();

} // namespace quillet
