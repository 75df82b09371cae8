// A small host program: places the report component with its preview
// control in a window, lets the user page through the report, change the
// scale and print it to a PDF file.
//
//   quillet_host [--quit-after MS] [SCRIPT [DATABASE]]
//
// SCRIPT is a report script (UTF-8 or code page 1251); without one a short
// built-in report is shown. DATABASE is what the script's queries open.
// --quit-after closes the window MS milliseconds after the first preview,
// for a look at the program that needs no hand on it.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "cp1251.h"
#include "imagecontrol.h"
#include "qtcanvas.h"
#include "quillet.h"

using namespace quillet;

namespace {

const char* const SampleScript[] = {
    "\\Font face 'Arial' size 16 \\CENTER{\\bd Quillet sample report}\\/",
    "\\Font face 'Arial' size 10 \\/",
    "This report was laid out on a worker thread, measured with the printer's",
    "font metrics at 600 dots per inch, and is previewed here at the scale",
    "chosen above. Words wrap at the right margin; a line that does not fit",
    "on the page starts a new one.\\/",
    "\\/",
    "\\it Printed on \\Date \\rm \\/",
};

QStringList LoadScript(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) return {};
    const QByteArray Bytes = F.readAll();
    const std::string Raw(Bytes.constData(), static_cast<size_t>(Bytes.size()));
    // Scripts come in either encoding; only valid UTF-8 is taken for UTF-8.
    const std::string Utf8 = IsValidUtf8(Raw) ? Raw : Cp1251ToUtf8(Raw);
    QString Text = QString::fromStdString(Utf8);
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return Text.split(QLatin1Char('\n'));
}

class THostWindow : public QMainWindow {
public:
    THostWindow(const QStringList& Script, const QString& Database)
    {
        setWindowTitle(QStringLiteral("Quillet host"));
        auto* Scroll = new QScrollArea;
        Scroll->setBackgroundRole(QPalette::Dark);
        FImg = new TImageControl;
        FImg->hide(); // the first preview shows it
        Scroll->setWidget(FImg);
        setCentralWidget(Scroll);

        FReport = new TQuillet(this);
        FReport->SetBody(Script);
        FReport->setDatabaseName(Database);
        FReport->setImg(FImg);
        FReport->setExecMode(TQuillet::emModal);
        FReport->setExtFunc([](const QString& Name, QString& Data, bool& More) {
            Data = Name == QLatin1String("user") ? qEnvironmentVariable("USER") : QString();
            More = false;
            return true;
        });

        auto* Bar = addToolBar(QStringLiteral("Report"));
        Bar->addWidget(new QLabel(QStringLiteral(" Page ")));
        FPage = new QSpinBox;
        FPage->setRange(1, 9999);
        Bar->addWidget(FPage);
        Bar->addWidget(new QLabel(QStringLiteral(" Scale ")));
        FScale = new QComboBox;
        for (int S : {25, 50, 75, 100, 150, 200}) FScale->addItem(QStringLiteral("%1 %").arg(S), S);
        FScale->setCurrentIndex(3);
        Bar->addWidget(FScale);
        Bar->addAction(QStringLiteral("Run again"), this, [this] {
            FReport->Exec(&Printer->Canvas());
            Preview();
        });
        Bar->addAction(QStringLiteral("Print to PDF..."), this, &THostWindow::PrintToPdf);
        connect(FPage, &QSpinBox::valueChanged, this, &THostWindow::Preview);
        connect(FScale, &QComboBox::currentIndexChanged, this, &THostWindow::Preview);
        resize(900, 1000);
    }

    void Preview()
    {
        FReport->ShowUsingScale(FPage->value(), FScale->currentData().toInt());
        FImg->adjustSize();
        statusBar()->showMessage(QStringLiteral("%1 page(s)").arg(FReport->pageCount()));
        FPage->setMaximum(std::max(1, FReport->pageCount()));
    }

private:
    void PrintToPdf()
    {
        const QString Name = QFileDialog::getSaveFileName(this, QStringLiteral("Print to PDF"),
                                                          QStringLiteral("report.pdf"),
                                                          QStringLiteral("PDF files (*.pdf)"));
        if (Name.isEmpty()) return;
        static_cast<TQtPrinter*>(Printer)->setPdfFile(Name);
        FReport->PrintAll();
    }

    TQuillet* FReport;
    TImageControl* FImg;
    QSpinBox* FPage;
    QComboBox* FScale;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quillet host"));

    // The process-wide printer the report measures on and prints to.
    TQtPrinter ThePrinter(600);
    Printer = &ThePrinter;

    QStringList Args = App.arguments().mid(1);
    int QuitAfter = -1;
    if (Args.size() >= 2 && Args[0] == QLatin1String("--quit-after")) {
        bool Ok = false;
        QuitAfter = Args[1].toInt(&Ok);
        if (!Ok || QuitAfter < 0) {
            QMessageBox::critical(nullptr, QStringLiteral("Quillet host"),
                                  QStringLiteral("--quit-after takes milliseconds, not %1").arg(Args[1]));
            return 1;
        }
        Args = Args.mid(2);
    }

    QStringList Script;
    if (!Args.isEmpty()) {
        Script = LoadScript(Args[0]);
        if (Script.isEmpty()) {
            QMessageBox::critical(nullptr, QStringLiteral("Quillet host"),
                                  QStringLiteral("Cannot read %1").arg(Args[0]));
            return 1;
        }
    } else {
        for (const char* Line : SampleScript) Script << QString::fromUtf8(Line);
    }
    const QString Database = Args.size() > 1 ? Args[1] : QString();

    THostWindow W(Script, Database);
    W.show();
    W.Preview();
    if (QuitAfter >= 0) QTimer::singleShot(QuitAfter, &W, &QWidget::close);
    const int Status = App.exec();
    Printer = nullptr;
    return Status;
}
