// The component as a host drives it: the three run modes and their hand-over
// between the GUI thread and the worker, the progress dialog, messages from
// the worker, the refusal of readers while a run is going, preview sizing,
// printing and the diagnostics entry points. Messages are recorded instead of
// shown (a message box would block the test), but they still travel from the
// worker to the GUI thread as they do for a user.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <mutex>
#include <thread>

#include "canvas.h"
#include "diagnostics.h"
#include "formikdialog.h"
#include "imagecontrol.h"
#include "imgelems.h"
#include "quillet.h"
#include "scanner.h"
#include "workthread.h"

using namespace quillet;

namespace {

// Fixed metrics at 600 dpi, so that layouts do not depend on the installed
// fonts; DelayUs makes every measurement slow, which turns a long script into
// a run that lasts long enough to be stopped or refused.
class TSlowCanvas : public TFixedCanvas {
public:
    std::atomic<int> DelayUs{0};
    std::atomic<int> Calls{0};
    int TextWidth(const std::string& S) override
    {
        ++Calls;
        if (int D = DelayUs.load()) std::this_thread::sleep_for(std::chrono::microseconds(D));
        return TFixedCanvas::TextWidth(S);
    }
};

// A printable area of 4800 x 6800 pixels at 600 dpi (on its side when
// landscape); counts the sheets of the last job.
class TTestPrinter : public TPrinter {
public:
    TTestPrinter() { FCanvas.Font().SetPixelsPerInch(600); }
    TSlowCanvas& Slow() { return FCanvas; }
    TCanvas& Canvas() override { return FCanvas; }
    int PageWidth() override { return FOrientation == poPortrait ? 4800 : 6800; }
    int PageHeight() override { return FOrientation == poPortrait ? 6800 : 4800; }
    TPrinterOrientation Orientation() override { return FOrientation; }
    void SetOrientation(TPrinterOrientation O) override { FOrientation = O; }
    void SetTitle(const std::string&) override {}
    void BeginDoc() override { Sheets = 1; }
    void NewPage() override { ++Sheets; }
    void EndDoc() override { ++Jobs; }
    void Abort() override {}

    int Sheets = 0;
    int Jobs = 0;

private:
    TSlowCanvas FCanvas;
    TPrinterOrientation FOrientation = poPortrait;
};

// N lines of running text, each ending its line.
QStringList Paragraphs(int N)
{
    QStringList L;
    for (int i = 1; i <= N; ++i)
        L << QStringLiteral("Paragraph %1 of a long report with a few more words in it\\/").arg(i);
    return L;
}

const QString NotProcessed = QStringLiteral("The report has not been processed. Try again later");

class Component : public ::testing::Test {
protected:
    void SetUp() override
    {
        SavedPrinter = Printer;
        Printer = &Prn;
        SavedBox = SetMessageBoxProc([this](const QString& Text) {
            std::lock_guard<std::mutex> G(Lock);
            Messages << Text;
            if (!IsGuiThread()) ShownOffGuiThread = true;
        });
        SavedLang = DlgLang;
        DlgLang = 0;
        Q.setImg(&Img);
        Q.WaitTimeout = 60000;
    }
    void TearDown() override
    {
        // No run may outlive its test.
        if (WorkThread.load()) {
            ThreadExcepted = true;
            EXPECT_TRUE(WaitServing(Q.DoneEvent, 60000));
        }
        ThreadExcepted = false;
        SetMessageBoxProc(SavedBox);
        Printer = SavedPrinter;
        DlgLang = SavedLang;
    }
    QStringList TakeMessages()
    {
        std::lock_guard<std::mutex> G(Lock);
        return std::exchange(Messages, {});
    }
    // Clicks Stop once the progress dialog is up and the layout has begun
    // (a run stopped while parsing keeps the previous image list).
    void StopWhenLayingOut()
    {
        Prn.Slow().Calls = 0;
        QObject::connect(&Poll, &QTimer::timeout, &Poll, [this] {
            if (FormIKDialog && FormIKDialog->isVisible() && Prn.Slow().Calls > 50) {
                FormIKDialog->BtnStop->click();
                Poll.stop();
            }
        });
        Poll.start(5);
    }

    TTestPrinter Prn;
    QTimer Poll;
    TImageControl Img;
    TQuillet Q;
    std::mutex Lock;
    QStringList Messages;
    bool ShownOffGuiThread = false;
    TPrinter* SavedPrinter = nullptr;
    TMessageBoxProc SavedBox;
    int SavedLang = 0;
};

TEST_F(Component, ModalRunThatEndsByItselfClosesTheDialog)
{
    struct TCase {
        QStringList Script;
        int Messages;
    };
    const TCase Cases[] = {
        // Ends at once, most likely before the dialog is up: its close
        // request must wait for the modal loop, not get lost.
        {{}, 0},
        // Twenty lines fit on one page.
        {Paragraphs(20), 0},
        // A script error is shown over the dialog; the run still ends as a
        // finished one, not as a cancelled one.
        {{QStringLiteral("Text \\Sz x")}, 1},
    };
    Q.setExecMode(TQuillet::emModal);
    for (const TCase& C : Cases) {
        Q.SetBody(C.Script);
        Q.Exec(&Prn.Canvas());
        EXPECT_EQ(WorkThread.load(), nullptr);
        EXPECT_FALSE(ThreadExcepted);
        EXPECT_TRUE(Q.DoneEvent.IsSet());
        ASSERT_NE(FormIKDialog, nullptr);
        EXPECT_FALSE(FormIKDialog->isVisible());
        EXPECT_EQ(TakeMessages().size(), C.Messages);
        if (!C.Script.isEmpty()) {
            EXPECT_EQ(Q.pageCount(), 1);
        }
    }
}

TEST_F(Component, RunBodyThatThrowsStillEndsTheRun)
{
    // Something that is no engine error escapes the body: the dialog must
    // still close and the run count as over, or Exec would wait for hours.
    struct TThrowing : TQuillet {
        void ExecInThread() override { throw 42; }
    } T;
    T.WaitTimeout = 20000;
    T.SetBody(Paragraphs(1));
    for (TReportExecMode Mode : {TQuillet::emModal, TQuillet::emSyncExec}) {
        T.setExecMode(Mode);
        const auto Start = std::chrono::steady_clock::now();
        T.Exec(&Prn.Canvas());
        EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10)) << Mode;
        EXPECT_TRUE(T.DoneEvent.IsSet()) << Mode;
        EXPECT_EQ(WorkThread.load(), nullptr) << Mode;
    }
}

TEST_F(Component, CloseRequestWaitsForItsShowingAndIgnoresOthers)
{
    TFormIKDialog D;
    // Posted before the modal loop runs: the loop still gets it.
    quint64 Run = D.BeginRun();
    D.ExitModalOk(Run);
    EXPECT_EQ(D.exec(), TFormIKDialog::mrOk);
    D.EndRun();
    // A request left over from the last showing must not close this one.
    D.ExitModalCancel(Run);
    Run = D.BeginRun();
    D.ExitModalOk(Run);
    EXPECT_EQ(D.exec(), TFormIKDialog::mrOk);
    D.EndRun();
}

TEST_F(Component, StopEndsALongRunAndKeepsWhatWasLaidOut)
{
    const QStringList Script = Paragraphs(3000);
    Q.SetBody(Script);
    Q.setExecMode(TQuillet::emSyncExec);
    Q.Exec(&Prn.Canvas());
    ASSERT_NE(ImgList, nullptr);
    const int FullPages = PageCountOf(*ImgList);
    ASSERT_GT(FullPages, 3);

    Prn.Slow().DelayUs = 300;
    Q.setExecMode(TQuillet::emModal);
    StopWhenLayingOut();
    const auto Start = std::chrono::steady_clock::now();
    Q.Exec(&Prn.Canvas());
    const auto Took = std::chrono::steady_clock::now() - Start;
    Prn.Slow().DelayUs = 0;

    EXPECT_TRUE(Q.DoneEvent.IsSet());
    EXPECT_EQ(WorkThread.load(), nullptr);
    EXPECT_TRUE(ThreadExcepted);
    EXPECT_FALSE(FormIKDialog->isVisible());
    // The full run would measure some 30000 words at 0.3 ms each.
    EXPECT_LT(Took, std::chrono::seconds(5));
    ASSERT_NE(ImgList, nullptr);
    EXPECT_LT(PageCountOf(*ImgList), FullPages);
    // A cancelled run is no error.
    EXPECT_TRUE(TakeMessages().isEmpty());
}

namespace {

// What the component's signals told, in order: "started", "page N",
// "error: <first line>", "finished" or "failed".
struct TSignalLog {
    QStringList Events;
    bool Finished = false;
    QObject Context;
    explicit TSignalLog(TQuillet& Q)
    {
        QObject::connect(&Q, &TQuillet::runStarted, &Context, [this] { Events << "started"; });
        QObject::connect(&Q, &TQuillet::pageLaidOut, &Context,
                         [this](int PageNo) { Events << QStringLiteral("page %1").arg(PageNo); });
        QObject::connect(&Q, &TQuillet::errorMessage, &Context,
                         [this](const QString& M) { Events << "error: " + M.section('\n', 0, 0); });
        QObject::connect(&Q, &TQuillet::runFinished, &Context, [this](bool Success) {
            Events << (Success ? "finished" : "failed");
            Finished = true;
        });
    }
    // The worker's signals arrive through the event loop, the last one after
    // the run's end has been signalled to Exec.
    QStringList Take()
    {
        // processEvents returns at once when nothing is pending, so the wait
        // is measured by the clock (up to a minute), not by passes: on a busy
        // machine the worker may take a while to reach its end.
        QElapsedTimer Clock;
        Clock.start();
        while (!Finished && Clock.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!Finished) QThread::msleep(1);
        }
        Finished = false;
        return std::exchange(Events, {});
    }
};

QStringList PagesUpTo(int N)
{
    QStringList L;
    for (int i = 1; i <= N; ++i) L << QStringLiteral("page %1").arg(i);
    return L;
}

} // namespace

// Each page is told once and in order, also when keep-together groups send
// page starts back to be laid out again; a script error is told as it is
// shown and makes the run a failed one.
TEST_F(Component, SignalsTellTheRunItsPagesAndItsEnd)
{
    QStringList Groups;
    for (int i = 0; i < 200; ++i) Groups << "\\NOBREAK{" + Paragraphs(7).join(' ') + "}";
    struct TCase {
        const char* Name;
        QStringList Script;
        QStringList Middle; // between "started" and the end; empty: pages 1 to pageCount
        bool Success;
    };
    const TCase Cases[] = {
        // Some 340 lines fill a page.
        {"running text", Paragraphs(1000), {}, true},
        {"keep-together groups", Groups, {}, true},
        {"script error", {QStringLiteral("Text \\Sz x")}, {"error: Number expected", "page 1"}, false},
        {"no script", {}, {}, true},
    };
    TSignalLog Log(Q);
    Q.setExecMode(TQuillet::emSyncExec);
    for (const TCase& C : Cases) {
        Q.setSrc(C.Script);
        Q.Exec(&Prn.Canvas());
        const QStringList Middle = !C.Middle.isEmpty() || C.Script.isEmpty() ? C.Middle : PagesUpTo(Q.pageCount());
        const QStringList Expected = QStringList{"started"} + Middle + QStringList{C.Success ? "finished" : "failed"};
        EXPECT_EQ(Log.Take().join(", ").toStdString(), Expected.join(", ").toStdString()) << C.Name;
        EXPECT_EQ(TakeMessages().size(), C.Success ? 0 : 1) << C.Name;
        if (C.Middle.isEmpty() && !C.Script.isEmpty()) {
            EXPECT_GT(Q.pageCount(), 2) << C.Name;
        }
    }
}

// A long run hands its pages on as they become final, each once and in
// order, the first long before the run is over; such a page is shown while
// the run goes on, as it is shown after it.
TEST_F(Component, FinalPagesAreShownWhileTheRunGoesOn)
{
    QStringList Ready;
    QImage During;
    QObject Context;
    QObject::connect(&Q, &TQuillet::pageReady, &Context, [&](int PageNo) {
        Ready << QString::number(PageNo);
        // Sent from the worker while it lays the later pages out.
        if (PageNo == 1 && Q.isRunning()) {
            EXPECT_TRUE(Q.isPageReady(1));
            EXPECT_FALSE(Q.isPageReady(2000));
            Q.Show(1);
            During = Img.picture();
        }
    });
    TSignalLog Log(Q);
    Q.SetBody(Paragraphs(3000));
    Prn.Slow().DelayUs = 20;
    Q.setExecMode(TQuillet::emAsyncExec);
    Q.Exec(&Prn.Canvas());
    // The signals arrive while the run goes on.
    const auto Start = std::chrono::steady_clock::now();
    while (!Q.DoneEvent.IsSet() && std::chrono::steady_clock::now() - Start < std::chrono::seconds(60)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const QStringList Events = Log.Take();
    Prn.Slow().DelayUs = 0;
    ASSERT_EQ(Events.last(), "finished") << Events.join(", ").toStdString();
    EXPECT_TRUE(TakeMessages().isEmpty());
    ASSERT_GT(Q.pageCount(), 3);
    EXPECT_EQ(Ready.join(' '), PagesUpTo(Q.pageCount()).join(' ').remove(QStringLiteral("page ")));
    // Page 1 was drawn during the run, with its text.
    ASSERT_FALSE(During.isNull());
    bool Inked = false;
    for (int y = 0; y < During.height() && !Inked; ++y)
        for (int x = 0; x < During.width() && !Inked; ++x) Inked = qGray(During.pixel(x, y)) < 128;
    EXPECT_TRUE(Inked);
    EXPECT_TRUE(Q.isPageReady(Q.pageCount()));
    EXPECT_FALSE(Q.isPageReady(Q.pageCount() + 1));
}

// A stopped run fails without an error; a refusal is an error of its own.
TEST_F(Component, SignalsTellAStoppedRunAndARefusal)
{
    TSignalLog Log(Q);
    Q.SetBody(Paragraphs(3000));
    Prn.Slow().DelayUs = 300;
    Q.setExecMode(TQuillet::emModal);
    StopWhenLayingOut();
    Q.Exec(&Prn.Canvas());
    QStringList Events = Log.Take();
    ASSERT_GE(Events.size(), 2);
    EXPECT_EQ(Events.first(), "started");
    EXPECT_EQ(Events.last(), "failed");
    EXPECT_TRUE(Events.filter("error").isEmpty()) << Events.join(", ").toStdString();

    Q.setExecMode(TQuillet::emAsyncExec);
    Q.Exec(&Prn.Canvas());
    EXPECT_TRUE(Q.isRunning());
    // A page that is not laid out yet (final pages are shown meanwhile).
    Q.Show(100000);
    ThreadExcepted = true;
    // Take does not wait for a worker that is still winding down.
    EXPECT_TRUE(WaitServing(Q.DoneEvent, 60000));
    Events = Log.Take();
    Prn.Slow().DelayUs = 0;
    EXPECT_FALSE(Q.isRunning());
    ASSERT_GE(Events.size(), 3);
    EXPECT_EQ(Events[0], "started");
    EXPECT_EQ(Events[1], "error: " + NotProcessed);
    EXPECT_EQ(Events.last(), "failed");
    EXPECT_EQ(TakeMessages().size(), 1);
}

TEST_F(Component, DialogCaptionsFollowTheLanguageWhenItIsCreated)
{
    struct TCase {
        int LangAtCreation, LangLater;
        const char *Title, *Msg, *Wait, *Stop;
    };
    const TCase Cases[] = {
        {1, 0, "Минуточку!", "Идет расчет отчета", "Ждите ...", "Остановить"},
        {0, 1, "Inkmere Dialog", "Quillet is being processed", "Please wait ...", "Stop"},
    };
    Q.setExecMode(TQuillet::emModal);
    Q.SetBody(Paragraphs(2));
    for (const TCase& C : Cases) {
        delete FormIKDialog; // as if the process had just started
        FormIKDialog = nullptr;
        Q.SetDlgLang(C.LangAtCreation);
        Q.Exec(&Prn.Canvas());
        // The dialog is created once: a later language change leaves it be.
        Q.SetDlgLang(C.LangLater);
        Q.Exec(&Prn.Canvas());
        ASSERT_NE(FormIKDialog, nullptr);
        EXPECT_EQ(FormIKDialog->windowTitle(), QString::fromUtf8(C.Title));
        EXPECT_EQ(FormIKDialog->LabelMsg->text(), QString::fromUtf8(C.Msg));
        EXPECT_EQ(FormIKDialog->LabelWait->text(), QString::fromUtf8(C.Wait));
        EXPECT_EQ(FormIKDialog->BtnStop->text(), QString::fromUtf8(C.Stop));
        EXPECT_EQ(FormIKDialog->BtnMinimize->text(), QStringLiteral("Minimize"));
        EXPECT_EQ(FormIKDialog->size(), QSize(229, 114));
        // Whatever font stands in for the designed one, no caption is cut.
        for (QLabel* L : {FormIKDialog->LabelMsg, FormIKDialog->LabelWait}) {
            EXPECT_GE(L->width(), L->sizeHint().width()) << L->text().toStdString();
            EXPECT_LE(L->geometry().right(), 228) << L->text().toStdString();
        }
    }
}

// A message box shows the engine's text with plain line feeds.
QString Shown(const std::string& S)
{
    return QString::fromStdString(S).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

TEST_F(Component, AsyncRunReturnsAtOnceAndReadersWaitForItsEnd)
{
    // A short run leaves the scanner at the end of its script. The refusals
    // below read as ErrMsg words them with the scanner where the next run
    // found it, in the language in force when they are shown; the worker's
    // own moving scan is never read.
    Q.setExecMode(TQuillet::emSyncExec);
    Q.SetBody({QStringLiteral("Hello")});
    Q.Exec(&Prn.Canvas());
    ASSERT_TRUE(Q.DoneEvent.IsSet());
    std::string Refusal[2];
    for (int Lang : {0, 1}) {
        DlgLang = Lang;
        Refusal[Lang] = ErrText(etNotExecuted, "", ScanText, ScanPos);
    }
    DlgLang = 0;
    EXPECT_EQ(Refusal[0], "The report has not been processed. Try again later\r\n(position: 7(0x7) symbol: \"\")\r\nHello\r\n");

    Prn.Slow().DelayUs = 300;
    Prn.Slow().Calls = 0;
    Q.SetBody(Paragraphs(3000));
    Q.setExecMode(TQuillet::emAsyncExec);
    Q.Exec(&Prn.Canvas());
    EXPECT_FALSE(Q.DoneEvent.IsSet());
    EXPECT_NE(WorkThread.load(), nullptr);
    // Once the layout measures, the parse has moved the scanner on.
    for (int i = 0; i < 10000 && Prn.Slow().Calls == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Everything that would read the half-built tree or image list refuses.
    QListWidget List;
    QTreeWidget Tree;
    Q.Show(1);
    Q.PrintAll();
    Q.Check(nullptr, &Tree, &List);
    Q.Exec(&Prn.Canvas());
    QString Test;
    Q.Test(Test);
    // The language may change while the run goes on.
    Q.SetDlgLang(1);
    Q.Show(1);
    Q.SetDlgLang(0);
    const QStringList Refusals = TakeMessages();
    ASSERT_EQ(Refusals.size(), 6) << Refusals.join('|').toStdString();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Refusals[i].toStdString(), Shown(Refusal[i == 5 ? 1 : 0]).toStdString()) << i;
    EXPECT_TRUE(Refusals[0].startsWith(NotProcessed));
    EXPECT_EQ(Prn.Jobs, 0);
    EXPECT_EQ(List.count(), 0);
    EXPECT_TRUE(Test.isEmpty());

    // Cut the run short; DoneEvent tells the host it is over.
    ThreadExcepted = true;
    EXPECT_TRUE(WaitServing(Q.DoneEvent, 30000));
    Prn.Slow().DelayUs = 0;
    EXPECT_EQ(WorkThread.load(), nullptr);
    // The first preview lays the report out itself; synchronously here, so
    // that it can draw at once.
    Q.setExecMode(TQuillet::emSyncExec);
    Q.Show(1);
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_TRUE(Img.isVisible());
}

TEST_F(Component, SyncRunWaitsAndServesTheWorkersMessages)
{
    // The script error is shown by the worker while the GUI thread waits for
    // it: unless the wait serves the worker's call, both threads hang until
    // the wait gives up.
    Q.WaitTimeout = 20000;
    Q.setExecMode(TQuillet::emSyncExec);
    Q.SetBody({QStringLiteral("Before the error \\Sz x after it")});
    const auto Start = std::chrono::steady_clock::now();
    Q.Exec(&Prn.Canvas());
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
    EXPECT_TRUE(Q.DoneEvent.IsSet());
    EXPECT_EQ(WorkThread.load(), nullptr);
    const QStringList M = TakeMessages();
    ASSERT_EQ(M.size(), 1);
    EXPECT_TRUE(M[0].startsWith(QStringLiteral("Number expected"))) << M[0].toStdString();
    EXPECT_FALSE(ShownOffGuiThread);
    // The tree built up to the error was laid out.
    ASSERT_NE(ImgList, nullptr);
    EXPECT_EQ(PageCountOf(*ImgList), 1);
}

TEST_F(Component, DlgLangOutsideItsRangeIsRefused)
{
    for (int Start : {0, 1})
        for (int Bad : {2, -1}) {
            Q.SetDlgLang(Start);
            Q.SetDlgLang(Bad);
            EXPECT_EQ(Q.GetDlgLang(), Start);
            EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Argument should be within the range [0..1]")});
        }
}

TEST_F(Component, PreviewSizeDependsOnlyOnItsOwnScale)
{
    // 600 dpi printer, 96 dpi screen: 6.25 printer pixels per screen pixel;
    // the sheet is the printable area plus 5 mm borders (23.622 px per mm):
    // (236.22 + 4800) / 6.25 = 805.8 and (236.22 + 6800) / 6.25 = 1125.8.
    struct TCase {
        int Scale, Width, Height, FontPpi;
        double Stretch;
    };
    const TCase Cases[] = {
        {100, 806, 1126, 96, 0.16}, {50, 403, 563, 48, 0.08},
        {100, 806, 1126, 96, 0.16}, {0, 806, 1126, 96, 0.16}, // 0 stands for 100
    };
    Q.setExecMode(TQuillet::emSyncExec);
    Q.SetBody(Paragraphs(5));
    for (const TCase& C : Cases) {
        Q.ShowUsingScale(1, C.Scale);
        EXPECT_EQ(Img.width(), C.Width) << C.Scale;
        EXPECT_EQ(Img.height(), C.Height) << C.Scale;
        EXPECT_EQ(Img.picture().size(), QSize(C.Width, C.Height)) << C.Scale;
        EXPECT_EQ(Img.canvas().Font().PixelsPerInch(), C.FontPpi) << C.Scale;
        EXPECT_DOUBLE_EQ(PxStretch.X, C.Stretch) << C.Scale;
        EXPECT_DOUBLE_EQ(PxStretch.Y, C.Stretch) << C.Scale;
    }
    EXPECT_NEAR(PxPerMm.X, 23.622, 0.001);
    EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(Component, ShowOfAPageThatDoesNotExistLeavesTheImageCleared)
{
    auto IsBlank = [](const QImage& I) {
        for (int y = 0; y < I.height(); ++y)
            for (int x = 0; x < I.width(); ++x)
                if (I.pixel(x, y) != qRgb(255, 255, 255)) return false;
        return true;
    };
    Q.setExecMode(TQuillet::emSyncExec);
    Q.SetBody(Paragraphs(5));
    Q.Show(1);
    EXPECT_FALSE(IsBlank(Img.picture())); // page 1 has text
    EXPECT_TRUE(TakeMessages().isEmpty());
    Q.Show(99);
    EXPECT_TRUE(Img.isVisible());
    EXPECT_EQ(Img.picture().size(), QSize(806, 1126));
    EXPECT_TRUE(IsBlank(Img.picture()));
    const QStringList M = TakeMessages();
    ASSERT_EQ(M.size(), 1);
    EXPECT_TRUE(M[0].startsWith(QStringLiteral("No such page: 99"))) << M[0].toStdString();
}

TEST_F(Component, PreviewWithoutImageControlSaysSo)
{
    Q.setImg(nullptr);
    Q.SetBody(Paragraphs(1));
    Q.Show(1);
    const QStringList M = TakeMessages();
    ASSERT_EQ(M.size(), 1);
    EXPECT_TRUE(M[0].startsWith(QStringLiteral("Property Img not assigned"))) << M[0].toStdString();
}

TEST_F(Component, PrintSendsTheSelectedPagesAndReportsABadRange)
{
    // 700 lines of 20 px on pages of 6070 px of body: three pages.
    struct TCase {
        const char* Range;
        TPageRangeFilter Filter;
        int Sheets, Jobs;
        const char* Message;
    };
    const TCase Cases[] = {
        {"", prfAll, 3, 1, nullptr},
        {"", prfOdd, 2, 1, nullptr},
        {"2-3", prfAll, 2, 1, nullptr},
        {"1,x", prfAll, 0, 0, "Number expected"},
    };
    Q.setExecMode(TQuillet::emSyncExec);
    Q.SetBody(Paragraphs(700));
    for (const TCase& C : Cases) {
        Prn.Sheets = Prn.Jobs = 0;
        Q.Print(QString::fromUtf8(C.Range), C.Filter);
        EXPECT_EQ(Prn.Sheets, C.Sheets) << C.Range;
        EXPECT_EQ(Prn.Jobs, C.Jobs) << C.Range;
        const QStringList M = TakeMessages();
        if (C.Message) {
            ASSERT_EQ(M.size(), 1) << C.Range;
            EXPECT_TRUE(M[0].startsWith(QString::fromUtf8(C.Message))) << M[0].toStdString();
        } else {
            EXPECT_TRUE(M.isEmpty()) << C.Range << ": " << M.join('|').toStdString();
        }
    }
}

TEST_F(Component, ExternalValuesCrossTheEncodingEdge)
{
    std::string Data = "in";
    bool More = true;
    // No handler: an empty value that ends the list, and a message.
    EXPECT_FALSE(Q.ExtFunction("Name", Data, More));
    EXPECT_EQ(Data, "");
    EXPECT_FALSE(More);
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("No value for the external value \"Name\": no ExtFunc handler is set (Event ExtFunc == nil)")});

    // The handler speaks QString, the engine UTF-8; every character reaches
    // the page as it is, also one outside the Cyrillic and Latin scripts.
    QString SeenName;
    Q.setExtFunc([&](const QString& Name, QString& Value, bool& MoreValues) {
        SeenName = Name;
        Value = QStringLiteral("Итого ") + Value + QStringLiteral(" 中");
        MoreValues = true;
        return true;
    });
    Data = "сумма";
    EXPECT_TRUE(Q.ExtFunction("Клиент", Data, More));
    EXPECT_EQ(SeenName, QStringLiteral("Клиент"));
    EXPECT_EQ(Data, "Итого сумма 中");
    EXPECT_TRUE(More);
}

TEST_F(Component, TestGivesOneRatioPerLine)
{
    QString Out;
    Q.Test(Out);
    const QStringList Lines = Out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(Lines.size(), 26);
    for (const QString& L : Lines) {
        bool Ok = false;
        EXPECT_GT(L.toDouble(&Ok), 0.0) << L.toStdString();
        EXPECT_TRUE(Ok) << L.toStdString();
    }
    const QStringList M = TakeMessages();
    ASSERT_EQ(M.size(), 1);
    EXPECT_EQ(M[0].split('\n', Qt::SkipEmptyParts).size(), 26);
}

TEST_F(Component, CheckDumpsTheTreeAndTheImageList)
{
    QTreeWidget Tree;
    QListWidget List;
    Q.setExecMode(TQuillet::emSyncExec);
    Q.SetBody({QStringLiteral("Hello world")});
    Q.Check(nullptr, &Tree, &List);
    EXPECT_TRUE(TakeMessages().isEmpty());
    ASSERT_EQ(Tree.topLevelItemCount(), 1);
    EXPECT_GT(Tree.topLevelItem(0)->childCount(), 0);
    EXPECT_FALSE(List.findItems(QStringLiteral("TIENewPage(1)"), Qt::MatchExactly).isEmpty());
    EXPECT_FALSE(List.findItems(QStringLiteral("str: 'Hello"), Qt::MatchContains).isEmpty());
    EXPECT_TRUE(Tree.isVisible());
    EXPECT_TRUE(List.isVisible());
}

TEST_F(Component, HostMayChangePropertiesWhileARunIsGoing)
{
    // The worker gets going late: by then the host has set everything anew.
    // The run lays out the script that Exec was given, and the handler and
    // database name are read safely whenever the worker asks for them.
    struct TLate : TQuillet {
        void ExecInThread() override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            TQuillet::ExecInThread();
        }
    } T;
    T.setExecMode(TQuillet::emAsyncExec);
    T.setExtFunc([](const QString&, QString& Data, bool& More) {
        Data = QStringLiteral("first");
        More = false;
        return true;
    });
    T.SetBody({QStringLiteral("Laid \\Ext v out")});
    T.Exec(&Prn.Canvas());
    T.SetBody({QStringLiteral("Changed")});
    T.setDatabaseName(QStringLiteral("other.db"));
    T.setExtFunc([](const QString&, QString& Data, bool& More) {
        Data = QStringLiteral("second");
        More = false;
        return true;
    });
    ASSERT_TRUE(WaitServing(T.DoneEvent, 30000));
    EXPECT_TRUE(TakeMessages().isEmpty());
    ASSERT_NE(ImgList, nullptr);
    std::string Texts;
    for (int i = 0; i < ImgList->Count(); ++i)
        if (auto* S = dynamic_cast<TIEImgStr*>((*ImgList)[i])) Texts += S->Str.View();
    EXPECT_EQ(Texts, "Laid secondout");
    EXPECT_EQ(T.DatabaseName(), "other.db");
}

TEST_F(Component, EachPageIsPreviewedOnItsOwnSheet)
{
    // Two landscape pages, then a portrait one: the layout leaves the printer
    // portrait, but the first pages lie on their side. The first preview
    // runs the report after sizing the picture and must size it again.
    Q.setExecMode(TQuillet::emSyncExec);
    Q.SetBody({QStringLiteral("\\Page{\\Orientation landscape} one \\NewPage two"),
               QStringLiteral("\\Page{} three")});
    struct TCase {
        int Page, Width, Height;
    };
    const TCase Cases[] = {{1, 1126, 806}, {3, 806, 1126}, {2, 1126, 806}};
    for (const TCase& C : Cases) {
        Q.Show(C.Page);
        EXPECT_EQ(Img.picture().size(), QSize(C.Width, C.Height)) << C.Page;
        EXPECT_EQ(QSize(Img.width(), Img.height()), QSize(C.Width, C.Height)) << C.Page;
    }
    EXPECT_TRUE(TakeMessages().isEmpty());
}

} // namespace
