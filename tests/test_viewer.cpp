// The viewer as a user drives it, on the offscreen platform: paging by the
// buttons, the keys, the page box and the scroll bar; zoom steps, Ctrl+wheel
// and the fitted zooms measured on the pixels shown; the notice of a stopped
// or failed run; printing through the print dialog to a PDF file, checked
// with pdfinfo and pdftotext; export to PDF and PNG.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <string>
#include <thread>

#include "diagnostics.h"
#include "qtcanvas.h"
#include "viewer.h"
#include "shell.h"

using namespace quillet;

namespace {

std::string Shell(const std::string& Cmd) { return ShellOutput(Cmd + " 2>/dev/null"); }

bool HavePoppler() { return !Shell("command -v pdfinfo && command -v pdftotext").empty(); }

int PdfPages(const QString& File)
{
    const std::string Info = Shell("pdfinfo '" + File.toStdString() + "'");
    const size_t At = Info.find("Pages:");
    return At == std::string::npos ? -1 : std::atoi(Info.c_str() + At + 6);
}

// The words "Page N" of each page of the PDF, in order: "2 4 2 4".
std::string PdfPageNumbers(const QString& File)
{
    std::string R;
    for (int P = 1, N = PdfPages(File); P <= N; ++P) {
        const std::string T = Shell("pdftotext -f " + std::to_string(P) + " -l " + std::to_string(P) + " '" +
                                    File.toStdString() + "' -");
        const size_t At = T.find("Page ");
        R += (R.empty() ? "" : " ") + (At == std::string::npos ? std::string("?") : T.substr(At + 5, T.find_first_not_of("0123456789", At + 5) - At - 5));
    }
    return R;
}

// N pages, each saying "Page n" near its top.
QStringList Pages(int N)
{
    QStringList S;
    for (int P = 1; P <= N; ++P) S << QStringLiteral("Page %1 \\/").arg(P) << (P < N ? QStringLiteral("\\NewPage") : QString());
    return S;
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Printer = &Prn;
        DlgLang = 0;
        V = std::make_unique<TQuilletViewer>();
        // After the first component has installed the message boxes' sink.
        OldSink = SetMessageSink([this](const std::string& S) { Messages.push_back(S); });
        V->resize(900, 1000);
        V->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(V.get()));
        V->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(V.get()));
    }
    void TearDown() override
    {
        V.reset();
        SetMessageSink(OldSink);
        Printer = nullptr;
    }
    // Runs Script and waits until its pages are shown.
    void Show(const QStringList& Script)
    {
        QSignalSpy Shown(V.get(), &TQuilletViewer::pagesShown);
        V->setSrc(Script);
        V->run();
        ASSERT_TRUE(Shown.wait(30000));
    }
    // A report of 1,500 lines that each ask the host for a value, which
    // answers slowly: the run takes seconds.
    QStringList SlowReport()
    {
        V->report()->setExtFunc([](const QString&, QString& Data, bool& More) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            Data = QStringLiteral("value");
            More = false;
            return true;
        });
        QStringList Slow;
        for (int i = 0; i < 1500; ++i) Slow << QStringLiteral("Line %1 \\Ext x \\/").arg(i);
        return Slow;
    }
    QString PageBox() const { return V->findChild<QSpinBox*>(QStringLiteral("pageBox"))->text(); }
    QAbstractScrollArea* Area() const { return V->findChild<QAbstractScrollArea*>(QStringLiteral("pages")); }
    QString Path(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
    // The white of the page on a row of the view, from its first to its last
    // white pixel: the page's width as shown.
    int ShownPageWidth(int Row) const
    {
        const QImage Img = Area()->viewport()->grab().toImage();
        int L = -1, R = -1;
        for (int X = 0; X < Img.width(); ++X)
            if (Img.pixel(X, Row) == qRgb(255, 255, 255)) {
                if (L < 0) L = X;
                R = X;
            }
        return L < 0 ? 0 : R - L + 1;
    }

    QTemporaryDir Dir;
    TQtPrinter Prn{600};
    TMessageSink OldSink;
    std::vector<std::string> Messages;
    std::unique_ptr<TQuilletViewer> V;
};

TEST_F(Viewer, PagesByButtonsKeysPageBoxAndScrolling)
{
    Show(Pages(5));
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(V->pageCount(), 5);
    EXPECT_EQ(V->currentPage(), 1);
    EXPECT_EQ(PageBox(), "1 / 5");

    const auto Act = [this](const char* Name) { return [this, Name] { V->findChild<QAction*>(Name)->trigger(); }; };
    const auto Key = [this](Qt::Key K) { return [this, K] { QTest::keyClick(Area(), K); }; };
    struct Step {
        const char* What;
        std::function<void()> Do;
        int Page;
    };
    const Step Steps[] = {
        {"next", Act("nextPage"), 2},
        {"last", Act("lastPage"), 5},
        {"next at the end", Act("nextPage"), 5},
        {"previous", Act("previousPage"), 4},
        {"first", Act("firstPage"), 1},
        {"previous at the start", Act("previousPage"), 1},
        {"PgDn", Key(Qt::Key_PageDown), 2},
        {"End", Key(Qt::Key_End), 5},
        {"PgUp", Key(Qt::Key_PageUp), 4},
        {"Home", Key(Qt::Key_Home), 1},
        {"page box", [this] { V->findChild<QSpinBox*>(QStringLiteral("pageBox"))->setValue(3); }, 3},
    };
    for (const Step& S : Steps) {
        S.Do();
        EXPECT_EQ(V->currentPage(), S.Page) << S.What;
        EXPECT_EQ(PageBox(), QStringLiteral("%1 / 5").arg(S.Page)) << S.What;
    }

    // The pages follow one another: scrolling to where page 4 starts makes
    // it the current page, and the page box follows.
    V->setCurrentPage(4);
    const int At4 = Area()->verticalScrollBar()->value();
    V->firstPage();
    Area()->verticalScrollBar()->setValue(At4);
    EXPECT_EQ(V->currentPage(), 4);
    EXPECT_EQ(PageBox(), "4 / 5");
    Area()->verticalScrollBar()->setValue(At4 / 2 + 20);
    EXPECT_LT(V->currentPage(), 4);
}

TEST_F(Viewer, ZoomStepsKeysAndCtrlWheel)
{
    Show(Pages(2));
    V->setZoom(100);
    V->firstPage();
    // A4 at 96 pixels to the inch is 794 pixels wide.
    EXPECT_NEAR(ShownPageWidth(30), 794, 1);

    const auto Wheel = [this](int Delta) {
        return [this, Delta] {
            QWidget* Port = Area()->viewport();
            const QPointF At(100, 100);
            QWheelEvent E(At, Port->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(Port, &E);
        };
    };
    const auto Key = [this](Qt::Key K) { return [this, K] { QTest::keyClick(Area(), K, Qt::ControlModifier); }; };
    struct Step {
        const char* What;
        std::function<void()> Do;
        int Zoom;
    };
    const Step Steps[] = {
        {"in", [this] { V->zoomIn(); }, 125},
        {"in", [this] { V->zoomIn(); }, 150},
        {"out", [this] { V->zoomOut(); }, 125},
        {"Ctrl+wheel up", Wheel(120), 150},
        {"Ctrl+wheel down", Wheel(-120), 125},
        {"Ctrl+minus", Key(Qt::Key_Minus), 100},
        {"Ctrl+plus", Key(Qt::Key_Plus), 125},
        // Between two steps, the next one either way.
        {"80 %", [this] { V->setZoom(80); }, 80},
        {"in from 80", [this] { V->zoomIn(); }, 100},
        {"out from 100", [this] { V->zoomOut(); }, 75},
        // The range is 25 to 400 %.
        {"1000 %", [this] { V->setZoom(1000); }, 400},
        {"in at 400", [this] { V->zoomIn(); }, 400},
        {"5 %", [this] { V->setZoom(5); }, 25},
        {"out at 25", [this] { V->zoomOut(); }, 25},
        {"zoom box", [this] {
             auto* Box = V->findChild<QComboBox*>(QStringLiteral("zoomBox"));
             Box->setEditText(QStringLiteral("200 %"));
             emit Box->lineEdit()->editingFinished();
         }, 200},
    };
    for (const Step& S : Steps) {
        S.Do();
        EXPECT_EQ(V->zoom(), S.Zoom) << S.What;
        EXPECT_EQ(V->zoomMode(), TQuilletViewer::zmPercent) << S.What;
    }
    V->setZoom(50);
    V->firstPage();
    EXPECT_NEAR(ShownPageWidth(20), 397, 1);
}

TEST_F(Viewer, FitWidthAndFitPageFollowTheView)
{
    Show(Pages(2));
    QWidget* Port = Area()->viewport();
    for (const QSize Size : {QSize(900, 1000), QSize(600, 1200), QSize(1200, 500)}) {
        V->resize(Size);
        QApplication::processEvents();
        V->fitWidth();
        V->firstPage();
        // The page spans the view less the margins (12 each side) and its shadow.
        EXPECT_NEAR(ShownPageWidth(20), Port->width() - 27, 1) << Size.width() << "x" << Size.height();

        V->fitPage();
        EXPECT_EQ(V->zoomMode(), TQuilletViewer::zmFitPage);
        // The whole page is in view: A4 stands 1.414 times as high as wide.
        const double Percent = V->zoomPercent();
        const double W = 794 * Percent / 100, H = 1123 * Percent / 100;
        EXPECT_LE(W, Port->width() - 24) << Size.width() << "x" << Size.height();
        EXPECT_LE(H, Port->height() - 24) << Size.width() << "x" << Size.height();
        EXPECT_TRUE(W > Port->width() - 30 || H > Port->height() - 30) << "as large as fits";
        EXPECT_NEAR(ShownPageWidth(20), W, 1);
    }
    // A fitted zoom follows the view when it changes size.
    V->fitWidth();
    const int Before = V->zoom();
    V->resize(500, 800);
    QApplication::processEvents();
    EXPECT_LT(V->zoom(), Before);
    EXPECT_EQ(V->zoomMode(), TQuilletViewer::zmFitWidth);
}

TEST_F(Viewer, NoticeWhenTheReportIsIncomplete)
{
    // Stop cuts the slow report short after its first page.
    const QStringList Slow = SlowReport();

    struct Case {
        const char* What;
        QStringList Script;
        bool Stop;
        const char* Notice; // empty: none
    };
    const Case Cases[] = {
        {"complete", Pages(2), false, ""},
        {"stopped", Slow, true, "The report is incomplete: it was stopped after"},
        {"failed", {QStringLiteral("Before the error \\Sz x after it")}, false, "The report is incomplete: Number expected"},
        // A run that follows a stopped one and completes takes the notice away.
        {"complete again", Pages(3), false, ""},
    };
    for (const Case& C : Cases) {
        QMetaObject::Connection StopOnFirstPage;
        if (C.Stop)
            StopOnFirstPage = QObject::connect(V->report(), &TQuillet::pageLaidOut, V.get(), [this] {
                QTest::mouseClick(V->findChild<QPushButton*>(QStringLiteral("stop")), Qt::LeftButton);
            });
        Show(C.Script);
        QObject::disconnect(StopOnFirstPage);
        auto* Notice = V->findChild<QLabel*>(QStringLiteral("notice"));
        EXPECT_EQ(V->isIncomplete(), *C.Notice != 0) << C.What;
        EXPECT_EQ(Notice->isVisible(), *C.Notice != 0) << C.What;
        if (*C.Notice)
            EXPECT_TRUE(V->notice().startsWith(QString::fromUtf8(C.Notice))) << C.What << ": " << V->notice().toStdString();
        else
            EXPECT_TRUE(V->notice().isEmpty()) << C.What << ": " << V->notice().toStdString();
        EXPECT_FALSE(V->findChild<QWidget*>(QStringLiteral("runBar"))->isVisible()) << C.What;
        // What was laid out is shown, also of a stopped run.
        EXPECT_GE(V->pageCount(), 1) << C.What;
        if (C.Stop) {
            EXPECT_LT(V->pageCount(), 30) << "stopped early";
        }
        Messages.clear();
    }
}

TEST_F(Viewer, ShowsTheFirstPagesWhileTheRunGoesOn)
{
    // A slow report: its first page is shown, painted, and can be paged
    // through long before the run is over.
    const QStringList Slow = SlowReport();
    QSignalSpy Shown(V.get(), &TQuilletViewer::pagesShown);
    V->setSrc(Slow);
    V->run();
    ASSERT_TRUE(QTest::qWaitFor([this] { return V->pageCount() >= 2; }, 30000));
    EXPECT_TRUE(V->isRunning());
    EXPECT_EQ(V->currentPage(), 1);
    V->firstPage();
    EXPECT_GT(ShownPageWidth(30), 300) << "page 1 is painted";
    V->nextPage();
    EXPECT_EQ(V->currentPage(), 2);
    // Printing waits for the end.
    EXPECT_FALSE(V->findChild<QAction*>(QStringLiteral("print"))->isEnabled());
    V->stop();
    ASSERT_TRUE(Shown.wait(30000));
    EXPECT_TRUE(V->isIncomplete());
    EXPECT_GE(V->pageCount(), 2);
}

TEST_F(Viewer, PrintsWhatThePrintDialogChose)
{
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo and pdftotext are needed";
    Show(Pages(5));
    V->setCurrentPage(4);
    struct Case {
        const char* File;
        int From, To; // 0: every page; -1: the current page
        const char* PageSet;
        int Copies;
        bool Collate;
        const char* Printed; // the pages of the PDF, in order
    };
    const Case Cases[] = {
        {"all.pdf", 0, 0, "All pages", 1, true, "1 2 3 4 5"},
        {"range.pdf", 2, 4, "All pages", 1, true, "2 3 4"},
        {"even.pdf", 2, 5, "Even pages", 1, true, "2 4"},
        {"odd.pdf", 2, 5, "Odd pages", 1, true, "3 5"},
        // Copies are a queue's to make: a PDF file holds one.
        {"copies.pdf", 2, 3, "All pages", 2, false, "2 3"},
        {"current.pdf", -1, 0, "All pages", 1, true, "4"},
    };
    for (const Case& C : Cases) {
        const QString File = Path(C.File);
        bool Seen = false;
        // The dialog is modal: it is filled in and accepted from the event
        // loop it runs.
        QTimer::singleShot(0, V.get(), [&] {
            auto* D = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(D, nullptr);
            Seen = true;
            auto* Printers = D->findChild<QComboBox*>(QStringLiteral("printers"));
            ASSERT_NE(Printers, nullptr);
            Printers->setCurrentIndex(Printers->count() - 1); // "Print to File (PDF)"
            D->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(File);
            if (C.From < 0) D->findChild<QRadioButton*>(QStringLiteral("printCurrentPage"))->setChecked(true);
            if (C.From > 0) {
                D->findChild<QRadioButton*>(QStringLiteral("printRange"))->setChecked(true);
                D->findChild<QSpinBox*>(QStringLiteral("from"))->setValue(C.From);
                D->findChild<QSpinBox*>(QStringLiteral("to"))->setValue(C.To);
            }
            D->findChild<QSpinBox*>(QStringLiteral("copies"))->setValue(C.Copies);
            D->findChild<QCheckBox*>(QStringLiteral("collate"))->setChecked(C.Collate);
            auto* Set = D->findChild<QComboBox*>(QStringLiteral("reportPageSet"));
            Set->setCurrentIndex(Set->findText(QString::fromUtf8(C.PageSet)));
            D->accept();
        });
        // The first through Ctrl+P, the others through the button.
        if (&C == &Cases[0])
            QTest::keyClick(Area(), Qt::Key_P, Qt::ControlModifier);
        else
            V->findChild<QAction*>(QStringLiteral("print"))->trigger();
        EXPECT_TRUE(Seen) << C.File;
        EXPECT_TRUE(Messages.empty()) << C.File << ": " << (Messages.empty() ? "" : Messages.front());
        EXPECT_EQ(PdfPageNumbers(File), C.Printed) << C.File;
    }
    // The host's printer keeps its own output.
    EXPECT_TRUE(Prn.pdfFile().isEmpty());
}

TEST(PrintChoice, TakesWhatThePrinterWasLeftWith)
{
    // What Qt's print dialog sets on its printer, read back in the engine's
    // terms: the range as a range text, the current page as its number.
    struct Case {
        QPrinter::PrintRange Range;
        int From, To, Copies;
        bool Collate;
        const char* Text;
    } Cases[] = {
        {QPrinter::AllPages, 0, 0, 1, true, ""},
        {QPrinter::PageRange, 2, 4, 3, false, "2-4"},
        {QPrinter::PageRange, 5, 5, 1, true, "5-5"},
        {QPrinter::CurrentPage, 0, 0, 1, true, "7"},
    };
    for (const Case& C : Cases) {
        QPrinter P(QPrinter::HighResolution);
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setOutputFileName(QStringLiteral("/tmp/x.pdf"));
        P.setPrintRange(C.Range);
        if (C.From > 0) P.setFromTo(C.From, C.To);
        P.setCopyCount(C.Copies);
        P.setCollateCopies(C.Collate);
        const TPrintChoice Choice = PrintChoiceOf(P, 7, prfOdd);
        EXPECT_TRUE(Choice.Pdf);
        EXPECT_EQ(Choice.File, "/tmp/x.pdf");
        EXPECT_EQ(Choice.Range, QString::fromUtf8(C.Text)) << C.Text;
        EXPECT_EQ(Choice.Filter, prfOdd);
        EXPECT_EQ(Choice.Copies, C.Copies) << C.Text;
        EXPECT_EQ(Choice.Collate, C.Collate) << C.Text;
    }
}

TEST_F(Viewer, ExportsPdfAndPngAndRefusesWithoutPages)
{
    // Nothing shown yet: nothing to save, and the viewer says so.
    EXPECT_FALSE(V->exportPdf(Path("none.pdf")));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "There are no pages to save.");
    Messages.clear();

    Show(Pages(3));
    ASSERT_TRUE(V->exportPdf(Path("report.pdf")));
    if (HavePoppler()) {
        EXPECT_EQ(PdfPageNumbers(Path("report.pdf")), "1 2 3");
    }
    V->setZoom(50);
    ASSERT_TRUE(V->exportPng(Path("page.png")));
    for (const char* Name : {"page-1.png", "page-2.png", "page-3.png"})
        EXPECT_EQ(QImage(Path(Name)).size(), QSize(397, 561)) << Name; // A4 (210 x 297 mm) at 48 dpi
    EXPECT_FALSE(V->exportPdf(Path("no-such-dir/x.pdf")));
    EXPECT_EQ(Messages.size(), 1u);
}

// ---- the program ------------------------------------------------------------

TEST(ViewerProgram, OpensAScriptAndRefusesUnusableArguments)
{
    QTemporaryDir Dir;
    const std::string Shot = Dir.filePath(QStringLiteral("shot.png")).toStdString();
    const std::string Viewer = std::string(QUILLET_VIEWER) + " ";
    const std::string Hello = std::string(QUILLET_SOURCE_DIR) + "/examples/hello.qrs";
    struct Case {
        std::string Args;
        int Status;
    } Cases[] = {
        {"--version", 0},
        {"'" + Hello + "' --ext x=1 --zoom page --screenshot '" + Shot + "'", 0},
        {"", 1},                               // no script
        {"'" + Hello + "' --ext novalue", 1},  // NAME=VALUE
        {"'" + Hello + "' --db", 1},           // a value is missing
        {"'" + Hello + "' --colour red", 1},   // unknown
        {"'" + Hello + "' --zoom huge", 1},
        {"no-such-script.qrs", 1},
    };
    for (const Case& C : Cases) {
        const int Status = std::system(("QT_QPA_PLATFORM=offscreen timeout 60 " + Viewer + C.Args + " >/dev/null 2>&1").c_str());
        EXPECT_EQ(WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, C.Status) << C.Args;
    }
    // The window with the report's first page, laid out and shown whole:
    // an A4 page as high as the view is about half as wide as the window.
    const QImage Img(QString::fromStdString(Shot));
    ASSERT_FALSE(Img.isNull());
    EXPECT_GE(Img.width(), 800);
    int White = 0;
    for (int X = 0; X < Img.width(); ++X) White += Img.pixel(X, Img.height() / 2) == qRgb(255, 255, 255);
    EXPECT_GT(White, Img.width() / 3) << "a page in the view";
    EXPECT_LT(White, Img.width() * 2 / 3) << "the whole page, not its width";
}

} // namespace
