// A run's worker and its hand-over to the GUI thread. Widgets and message
// boxes exist on the GUI thread only, so the worker shows a message through a
// blocking queued call, and every GUI-thread wait for the worker keeps
// serving such calls: otherwise each thread would wait for the other.
#include "workthread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <climits>
#include <cstdio>
#include <mutex>
#include <thread>

#include "diagnostics.h"
#include "qstrings.h"

namespace quillet {

std::atomic<TWorkThread*> WorkThread{nullptr};

namespace {

std::mutex BoxProcLock;
TMessageBoxProc BoxProc; // empty: DefaultBox

void DefaultBox(const QString& Text)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox Box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), Text,
                        QMessageBox::Ok);
        Box.exec();
        return;
    }
    // No widgets in this process (a console host): the terminal must do.
    const QByteArray Utf8 = Text.toUtf8();
    std::fwrite(Utf8.constData(), 1, static_cast<size_t>(Utf8.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// On the GUI thread only.
void ShowBox(const QString& Text)
{
    TMessageBoxProc Proc;
    {
        std::lock_guard<std::mutex> Guard(BoxProcLock);
        Proc = BoxProc;
    }
    if (Proc)
        Proc(Text);
    else
        DefaultBox(Text);
}

// The engine's text (CR LF line ends) as a message box shows it.
QString BoxText(const std::string& S)
{
    QString Text = FromEngine(S);
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return Text;
}

void ShowOnGuiThread(const QString& Text)
{
    if (IsGuiThread())
        ShowBox(Text);
    else
        TWorkThread::Synchronize([&Text] { ShowBox(Text); });
}

} // namespace

// ---- TEvent -----------------------------------------------------------------

void TEvent::Set()
{
    std::lock_guard<std::mutex> Guard(FLock);
    FSet = true;
    FCond.notify_all();
    // Under the lock, so that a waiter removing its waker cannot leave a
    // call to a waker that no longer exists.
    if (FWaker) FWaker();
}

void TEvent::Reset()
{
    std::lock_guard<std::mutex> Guard(FLock);
    FSet = false;
}

bool TEvent::IsSet() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FSet;
}

bool TEvent::WaitFor(unsigned Ms)
{
    std::unique_lock<std::mutex> Guard(FLock);
    return FCond.wait_for(Guard, std::chrono::milliseconds(Ms), [this] { return FSet; });
}

void TEvent::SetWaker(std::function<void()> Waker)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FWaker = std::move(Waker);
}

bool IsGuiThread()
{
    const QCoreApplication* App = QCoreApplication::instance();
    return !App || QThread::currentThread() == App->thread();
}

bool WaitServing(TEvent& Event, unsigned Ms)
{
    if (Event.IsSet()) return true;
    if (!QCoreApplication::instance() || !IsGuiThread()) return Event.WaitFor(Ms);

    QEventLoop Loop;
    QTimer Timeout;
    Timeout.setSingleShot(true);
    QObject::connect(&Timeout, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Timeout.start(static_cast<int>(std::min<unsigned>(Ms, INT_MAX)));
    // A quit posted before exec() starts is still delivered by it.
    Event.SetWaker([&Loop] { QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection); });
    if (!Event.IsSet()) Loop.exec(QEventLoop::ExcludeUserInputEvents);
    Event.SetWaker({});
    return Event.IsSet();
}

// ---- TWorkThread ------------------------------------------------------------

void TWorkThread::Resume()
{
    try {
        std::thread([this] {
            Execute();
            DoTerminate();
            delete this;
        }).detach();
    } catch (...) {
        // No thread: the object ends here, as a thread that ran nothing.
        DoTerminate();
        delete this;
        throw;
    }
}

void TWorkThread::Execute()
{
    // Nothing may leave a thread's function: it would end the process.
    try {
        if (!ExecProc) {
            ShowMsg("TWorkThread::Execute: ExecProc == nil");
            return;
        }
        try {
            ExecProc();
        } catch (const TThreadException&) {
            // A cancelled run ends silently.
        } catch (...) {
            if (ExceptProc) ExceptProc(std::current_exception());
        }
    } catch (...) {
    }
}

void TWorkThread::DoTerminate()
{
    TWorkThread* Self = this;
    WorkThread.compare_exchange_strong(Self, nullptr);
    if (TerminateProc) {
        try {
            TerminateProc();
        } catch (...) {
        }
    }
}

void TWorkThread::ShowMsg(const std::string& S)
{
    Msg = S;
    Synchronize([this] { ShowBox(BoxText(Msg)); });
}

void TWorkThread::Synchronize(const std::function<void()>& Method)
{
    QCoreApplication* App = QCoreApplication::instance();
    if (!App || IsGuiThread()) {
        Method();
        return;
    }
    QMetaObject::invokeMethod(App, Method, Qt::BlockingQueuedConnection);
}

// ---- Message boxes ----------------------------------------------------------

TMessageBoxProc SetMessageBoxProc(TMessageBoxProc Proc)
{
    std::lock_guard<std::mutex> Guard(BoxProcLock);
    TMessageBoxProc Old = std::exchange(BoxProc, std::move(Proc));
    if (!Old) Old = DefaultBox;
    return Old;
}

void InstallMessageSink()
{
    SetMessageSink([](const std::string& S) { ShowOnGuiThread(BoxText(S)); });
}

} // namespace quillet
