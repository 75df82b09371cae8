// Runs two reports through the component and prints what its signals told,
// one line each: a report of three pages, and one with a script error.
#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>

#include <quillet/canvas.h>
#include <quillet/quillet.h>

using namespace quillet;

namespace {

// Runs Lines and returns the signals, in the order they came.
QStringList Run(TQuillet& Report, TCanvas& Canvas, const QStringList& Lines)
{
    QStringList Events;
    bool Finished = false;
    QObject Context;
    QObject::connect(&Report, &TQuillet::runStarted, &Context, [&] { Events << "started"; });
    QObject::connect(&Report, &TQuillet::pageLaidOut, &Context,
                     [&](int PageNo) { Events << QString("page %1").arg(PageNo); });
    QObject::connect(&Report, &TQuillet::errorMessage, &Context,
                     [&](const QString& Message) { Events << "error: " + Message.section('\n', 0, 0); });
    QObject::connect(&Report, &TQuillet::runFinished, &Context, [&](bool Success) {
        Events << (Success ? "finished" : "failed");
        Finished = true;
    });
    Report.setSrc(Lines);
    Report.Exec(&Canvas);
    // The worker's signals arrive through the event loop.
    QElapsedTimer Clock;
    Clock.start();
    while (!Finished && Clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return Events;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    // Errors come by the signal; no message box.
    SetMessageBoxProc([](const QString&) {});
    TFixedCanvas Canvas;
    Canvas.Font().SetPixelsPerInch(254);
    TQuillet Report;
    Report.setExecMode(TQuillet::emSyncExec);

    const QStringList Good = Run(Report, Canvas, {"one \\NewPage two", "\\NewPage three"});
    const QStringList Bad = Run(Report, Canvas, {"one \\Sz x"});
    std::printf("%s\n%s\npages %d\n", qPrintable(Good.join(", ")), qPrintable(Bad.join(", ")), Report.pageCount());
    const bool Ok = Good == QStringList{"started", "page 1", "page 2", "page 3", "finished"} && Report.pageCount() == 1 &&
                    Bad.size() == 4 && Bad[0] == "started" && Bad[1].startsWith("error: ") && Bad[3] == "failed";
    return Ok ? 0 : 1;
}
