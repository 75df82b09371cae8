// quillet-viewer: opens a report script in the report viewer, in a window of
// its own, laid out for a 600 dpi printer that prints to PDF files or CUPS
// queues through the viewer's print dialog.
//
//   quillet-viewer SCRIPT [--db NAME] [--ext NAME=VALUE ...] [--zoom PERCENT|width|page]
//
// SCRIPT is UTF-8 (a file that is not valid UTF-8 is read as code page 1251).
// --db names what the queries read: a registered connection, a PostgreSQL
// URI or an SQLite file. --ext answers the script's \Ext values; a name given
// several times answers its values in turn. --zoom starts at a percentage or
// fitted to the width (the default) or to the page. --screenshot FILE saves a
// picture of the window once the pages are shown, then quits; --quit-after MS
// closes the window MS milliseconds after the pages are shown. With either,
// messages go to standard error instead of message boxes.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMap>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "cp1251.h"
#include "diagnostics.h"
#include "qtcanvas.h"
#include "quillet.h"
#include "viewer.h"

using namespace quillet;

namespace {

const char* const Usage =
    "usage: quillet-viewer SCRIPT [--db NAME] [--ext NAME=VALUE ...] [--zoom PERCENT|width|page]\n"
    "                      [--screenshot FILE.png] [--quit-after MS]\n";

struct TOptions {
    QString Script;
    QString Database;
    // Values of each external name, answered in turn.
    QMap<QString, QStringList> Ext;
    // A percentage, or 0 fitted to the width, -1 to the page.
    int Zoom = 0;
    QString Screenshot;
    int QuitAfter = -1;
};

// False with Error set when the arguments cannot be used.
bool ParseArguments(const QStringList& Args, TOptions& O, QString& Error)
{
    for (qsizetype i = 0; i < Args.size(); ++i) {
        const QString& A = Args[i];
        const auto Value = [&](QString& Into) {
            if (i + 1 >= Args.size()) {
                Error = A + QStringLiteral(" needs a value");
                return false;
            }
            Into = Args[++i];
            return true;
        };
        QString V;
        if (A == QLatin1String("--db")) {
            if (!Value(O.Database)) return false;
        } else if (A == QLatin1String("--ext")) {
            if (!Value(V)) return false;
            const qsizetype Eq = V.indexOf(QLatin1Char('='));
            if (Eq <= 0) {
                Error = QStringLiteral("--ext takes NAME=VALUE, not \"%1\"").arg(V);
                return false;
            }
            O.Ext[V.left(Eq)] << V.mid(Eq + 1);
        } else if (A == QLatin1String("--zoom")) {
            if (!Value(V)) return false;
            bool Ok = false;
            O.Zoom = V == QLatin1String("width") ? 0 : V == QLatin1String("page") ? -1 : V.toInt(&Ok);
            if (!Ok && V != QLatin1String("width") && V != QLatin1String("page")) {
                Error = QStringLiteral("--zoom takes a percentage, width or page, not \"%1\"").arg(V);
                return false;
            }
        } else if (A == QLatin1String("--screenshot")) {
            if (!Value(O.Screenshot)) return false;
        } else if (A == QLatin1String("--quit-after")) {
            if (!Value(V)) return false;
            bool Ok = false;
            O.QuitAfter = V.toInt(&Ok);
            if (!Ok || O.QuitAfter < 0) {
                Error = QStringLiteral("--quit-after takes milliseconds, not \"%1\"").arg(V);
                return false;
            }
        } else if (A.startsWith(QLatin1String("--")) || !O.Script.isEmpty()) {
            Error = QStringLiteral("unknown argument \"%1\"").arg(A);
            return false;
        } else {
            O.Script = A;
        }
    }
    if (O.Script.isEmpty()) Error = QStringLiteral("no script given");
    return Error.isEmpty();
}

// The script's lines, or an empty list when the file cannot be read.
QStringList LoadScript(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) return {};
    const QByteArray Bytes = F.readAll();
    const std::string Raw(Bytes.constData(), static_cast<size_t>(Bytes.size()));
    const std::string Utf8 = IsValidUtf8(Raw) ? Raw : Cp1251ToUtf8(Raw);
    QString Text = QString::fromStdString(Utf8);
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (Text.endsWith(QLatin1Char('\n'))) Text.chop(1);
    return Text.split(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before Qt looks for a display.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("quillet-viewer %s\n", QUILLET_VERSION);
            return 0;
        }
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(Usage, stdout);
            return 0;
        }
    }

    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillet-viewer"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillet viewer"));

    TOptions Options;
    QString Error;
    if (!ParseArguments(App.arguments().mid(1), Options, Error)) {
        std::fprintf(stderr, "quillet-viewer: %s\n%s", Error.toLocal8Bit().constData(), Usage);
        return 1;
    }
    const QStringList Script = LoadScript(Options.Script);
    if (Script.isEmpty()) {
        std::fprintf(stderr, "quillet-viewer: cannot read %s\n", Options.Script.toLocal8Bit().constData());
        return 1;
    }

    // The process-wide printer the report is laid out for.
    TQtPrinter ThePrinter(600);
    Printer = &ThePrinter;
    int Status = 0;
    {
        QMainWindow Window;
        Window.setWindowTitle(QFileInfo(Options.Script).fileName());
        auto* Viewer = new TQuilletViewer;
        Window.setCentralWidget(Viewer);
        // A run with no one at the window writes its messages to standard
        // error rather than wait for a message box to be closed (the notice
        // above the pages tells of them too).
        if (!Options.Screenshot.isEmpty() || Options.QuitAfter >= 0)
            SetMessageSink([](const std::string& S) { std::fprintf(stderr, "%s\n", S.c_str()); });
        Viewer->setSrc(Script);
        Viewer->setDatabaseName(Options.Database);
        // Pictures are named relative to the script, as the command reads them.
        Viewer->report()->setBaseFolder(QFileInfo(Options.Script).absolutePath());
        // Called on the run's worker: the table is only read.
        const QMap<QString, QStringList> Ext = Options.Ext;
        auto Next = std::make_shared<QMap<QString, qsizetype>>();
        Viewer->report()->setExtFunc([Ext, Next](const QString& Name, QString& Data, bool& More) {
            More = false;
            const auto It = Ext.find(Name);
            if (It == Ext.end() || It->isEmpty()) return false;
            qsizetype& I = (*Next)[Name];
            Data = It->at(I);
            I = (I + 1) % It->size();
            More = I != 0;
            return true;
        });
        // Scripts are read anew from the file and run again.
        auto* Reload = new QShortcut(QKeySequence::Refresh, &Window);
        QObject::connect(Reload, &QShortcut::activated, Viewer, [Viewer, File = Options.Script] {
            const QStringList Lines = LoadScript(File);
            if (!Lines.isEmpty()) Viewer->setSrc(Lines);
            Viewer->run();
        });
        QObject::connect(Viewer, &TQuilletViewer::pagesShown, &Window, [&](int) {
            if (!Options.Screenshot.isEmpty()) {
                // Once the pages have been painted.
                QTimer::singleShot(500, &Window, [&] {
                    QScreen* Screen = Window.screen();
                    const QPixmap Shot = Screen ? Screen->grabWindow(Window.winId()) : Window.grab();
                    if (Shot.isNull() || !Shot.save(Options.Screenshot)) {
                        std::fprintf(stderr, "quillet-viewer: cannot save %s\n", Options.Screenshot.toLocal8Bit().constData());
                        Status = 2;
                    }
                    Window.close();
                });
            }
            if (Options.QuitAfter >= 0) QTimer::singleShot(Options.QuitAfter, &Window, &QWidget::close);
        });
        if (Options.Zoom > 0) Viewer->setZoom(Options.Zoom);
        if (Options.Zoom < 0) Viewer->fitPage();
        Window.resize(1000, 800);
        Window.show();
        Viewer->setFocus();
        Viewer->run();
        const int Exit = App.exec();
        if (Status == 0) Status = Exit;
    }
    Printer = nullptr;
    return Status;
}
