// The component's run protocol and its preview, print and dump entry points.
// A run belongs to the worker from Exec until DoneEvent: meanwhile everything
// that reads the program tree or the image list refuses, since both are being
// rebuilt. Calls between the operations go through the virtual functions, so
// that a descendant that overrides one changes the others.
#include "quillet.h"

#include <QApplication>
#include <QListWidget>
#include <QPaintEvent>
#include <QTreeWidget>
#include <cmath>
#include <mutex>

#include "diagnostics.h"
#include "formikdialog.h"
#include "parser.h"
#include "qstrings.h"
#include "qtoutput.h"
#include "qtdatabase.h"
#include "scanner.h"

namespace quillet {

namespace {

// Printer pixels per preview pixel at 100 %; 0 until a preview has measured.
TRealPair ScreenRatio{0.0, 0.0};

constexpr unsigned DialogShownTimeout = 60000;

// Round to nearest, halves to even. A value no int can hold means a preview
// that cannot be made; it ends the operation like any error.
int RoundPx(double V)
{
    if (!(std::fabs(V) < 1e9)) throw Exception("Preview size out of range");
    return static_cast<int>(std::nearbyint(V));
}

// The message of Kind (with the scanner position, as ErrMsg composes it).
// Only while no worker runs: the scanner is the worker's until its run ends.
std::string ErrorText(EType Kind, const std::string& Detail = std::string())
{
    try {
        ErrMsg(Kind, Detail);
    } catch (const std::exception& E) {
        return E.what();
    }
}

// Engine text as a message box shows it.
QString MessageText(const std::string& S)
{
    QString Text = FromEngine(S);
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return Text;
}

} // namespace

void TQuillet::ShowError(const std::string& S)
{
    ShowMessageSync(S);
    emit errorMessage(MessageText(S));
}

// The refusal of an operation that would read a run's half-built state or
// start a second run: etNotExecuted as ErrMsg words it. While a worker runs,
// it owns the scanner and moves it all the time; the message then describes
// the scanner as this component's latest run found it rather than read what
// the worker writes.
void TQuillet::RefuseWhileRunning()
{
    if (WorkThread.load() == nullptr) {
        // No worker holds the scanner any more (it lets go only once its
        // run is over): the scanner is at rest and may be read.
        ShowError(ErrorText(etNotExecuted));
        return;
    }
    const TScanCopy& C = FScanAtRunStart;
    ShowError(ErrText(etNotExecuted, "", C.HasText ? C.Text.c_str() : nullptr, C.Pos));
}

namespace {

class TTreeWidgetSink : public TTreeSink {
public:
    explicit TTreeWidgetSink(QTreeWidget* Tree) : FTree(Tree) {}
    void Clear() override { FTree->clear(); }
    THandle AddChild(THandle Parent, const std::string& Text) override
    {
        auto* Item = Parent ? new QTreeWidgetItem(static_cast<QTreeWidgetItem*>(Parent))
                            : new QTreeWidgetItem(FTree);
        Item->setText(0, FromEngine(Text));
        return Item;
    }
    void ExpandAll() override { FTree->expandAll(); }

private:
    QTreeWidget* FTree;
};

class TListWidgetStrings : public TStrings {
public:
    explicit TListWidgetStrings(QListWidget* List) : FList(List) {}
    void Clear() override { FList->clear(); }
    void Add(const std::string& S) override { FList->addItem(FromEngine(S)); }

private:
    QListWidget* FList;
};

} // namespace

TQuillet::TQuillet(QObject* Owner) : QObject(Owner)
{
    static std::once_flag SinkInstalled;
    std::call_once(SinkInstalled, InstallMessageSink);
    // No image control is assigned yet: the screen's usual resolution.
    ScreenPPI = FImg ? FImg->canvas().Font().PixelsPerInch() : 96;
    // Sent from the worker, as the run shows them.
    FRun.OnMessage = [this](const std::string& S) { emit errorMessage(MessageText(S)); };
}

TQuillet::~TQuillet()
{
    // The worker calls back into this object until it ends: stop a run of
    // ours and wait for its worker rather than leave it a dead object.
    if (FWorkers.load() > 0) {
        if (FWorker && WorkThread.load() == FWorker && !DoneEvent.IsSet()) ThreadExcepted = true;
        WaitForWorkers(WaitTimeout);
    }
}

void TQuillet::setSrc(const QStringList& Value)
{
    FSrc = Value;
}

QString TQuillet::databaseName() const
{
    std::lock_guard<std::mutex> Guard(FPropLock);
    return FDatabaseName;
}

void TQuillet::setDatabaseName(const QString& Name)
{
    std::lock_guard<std::mutex> Guard(FPropLock);
    FDatabaseName = Name;
}

QString TQuillet::baseFolder() const
{
    std::lock_guard<std::mutex> Guard(FPropLock);
    return FBaseFolder;
}

void TQuillet::setBaseFolder(const QString& Folder)
{
    std::lock_guard<std::mutex> Guard(FPropLock);
    FBaseFolder = Folder;
}

std::string TQuillet::BaseFolder() const
{
    return ToEngine(baseFolder());
}

TQuillet::TExtfunction TQuillet::extFunc() const
{
    std::lock_guard<std::mutex> Guard(FPropLock);
    return FExtFunc;
}

void TQuillet::setExtFunc(TExtfunction Func)
{
    std::lock_guard<std::mutex> Guard(FPropLock);
    FExtFunc = std::move(Func);
}

void TQuillet::setDlgLang(int Value)
{
    if (Value == 0 || Value == 1)
        DlgLang = Value;
    else
        ShowError("Argument should be within the range [" + std::to_string(0) + ".." + std::to_string(1) + "]");
}

int TQuillet::dlgLang() const
{
    return DlgLang;
}

bool TQuillet::RunInProgress()
{
    return WorkThread.load() != nullptr;
}

bool TQuillet::WaitForWorkers(unsigned Ms)
{
    // Rare and short (a worker between the end of its run and its own end),
    // so a plain poll that keeps serving the worker's calls will do.
    TEvent Never;
    for (unsigned Waited = 0; FWorkers.load() > 0; ++Waited) {
        if (Waited >= Ms) return false;
        WaitServing(Never, 1);
    }
    return true;
}

// ---- The run ----------------------------------------------------------------

void TQuillet::Exec(TCanvas* Canvas)
{
    // One run at a time in the process: a second one would rebuild the tree
    // and the image list under the first. Our last worker may also still be
    // on its way out, after the end of its run: it reads the run's mode and
    // may signal the run's events, so it must be gone before they are reused.
    if (RunInProgress() || !WaitForWorkers(DialogShownTimeout)) {
        RefuseWhileRunning();
        return;
    }
    if (!Canvas) {
        ShowError("TQuillet::Exec: Canvas == nil");
        return;
    }
    ExecCanvas = Canvas;
    // Millimetres of the script become pixels of the canvas measured on, as
    // the parse reads them; a host that calls Exec before any preview or
    // print would otherwise lay out at one pixel per millimetre.
    TReportRun::SetResolution(Canvas->Font().PixelsPerInch());
    DoneEvent.Reset();
    FRunMode = FExecMode;
    // Widgets exist on the GUI thread of a widget application only;
    // elsewhere a modal run waits without its dialog.
    if (FRunMode == emModal && (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !IsGuiThread()))
        FRunMode = emSyncExec;
    // Cleared here rather than by the worker, so that a Stop pressed before
    // the worker gets going is not lost. Reset before the worker starts too,
    // so that it cannot mistake the last showing of the dialog for this one.
    TReportRun::Reset();
    DialogShownEvent.Reset();
    FPagesTold = 0;
    FPagesFinal = 0;
    FRunOk = false;
    // Nothing scans now; from Resume on the worker does.
    FScanAtRunStart = {ScanText != nullptr, ScanText ? std::string(ScanText) : std::string(), ScanPos};
    FRunSrc = FSrc;

    try {
        auto* W = new TWorkThread;
        W->ExecProc = [this] { ExecInThread(); };
        W->ExceptProc = [this](std::exception_ptr E) { WorkerExcepted(E); };
        W->TerminateProc = [this] {
            // Whatever became of the body, its worker is gone: the run is over.
            DoneEvent.Set();
            emit runFinished(FRunOk.load());
            FWorkers.fetch_sub(1);
        };
        FWorker = W;
        WorkThread = W;
        FWorkers.fetch_add(1);
        emit runStarted();
        W->Resume();
    } catch (const std::exception& E) {
        ShowError(E.what());
        return;
    }

    try {
        switch (FRunMode) {
        case emModal: {
            const int Result = ShowDialog();
            if (Result != TFormIKDialog::mrOk) {
                ThreadExcepted = true;
                WaitServing(DoneEvent, WaitTimeout);
            }
            // A run that outlived the wait keeps its worker, and with it the
            // refusal of everything that would read its half-built state.
            if (DoneEvent.IsSet()) {
                TWorkThread* Mine = FWorker;
                WorkThread.compare_exchange_strong(Mine, nullptr);
            }
            break;
        }
        case emAsyncExec:
            break;
        case emSyncExec:
            WaitServing(DoneEvent, WaitTimeout);
            break;
        }
    } catch (const std::exception& E) {
        ShowError(E.what());
    }
}

void TQuillet::stop()
{
    // The flag is the process's: only a run of our own may be stopped by it.
    if (FWorker && WorkThread.load() == FWorker && !DoneEvent.IsSet()) ThreadExcepted = true;
}

int TQuillet::ShowDialog()
{
    if (!FormIKDialog) FormIKDialog = new TFormIKDialog;
    FDialogRun = FormIKDialog->BeginRun();
    DialogShownEvent.Set();
    FormIKDialog->hide();
    const int Result = FormIKDialog->exec();
    FormIKDialog->EndRun();
    return Result;
}

void TQuillet::ExecInThread()
{
    bool Cancelled = false;
    std::exception_ptr Escaped;
    try {
        if (!FRunSrc.isEmpty()) {
            std::string Text;
            for (const QString& Line : FRunSrc) {
                Text += ToEngine(Line);
                Text += "\r\n";
            }
            FRun.SetScript(std::move(Text));
            const TRunResult R = FRun.Run(ExecCanvas, this);
            if (R.LaidOut) FPageCount = R.PageCount;
            Cancelled = R.Cancelled;
            FRunOk = R.Ok();
        } else {
            FRunOk = true;
        }
    } catch (const TThreadException&) {
        // Before the run began.
        Cancelled = true;
    } catch (const std::exception& E) {
        ShowError(E.what());
    } catch (...) {
        Escaped = std::current_exception();
    }
    FSession.reset();
    RunEnded();
    if (Escaped) std::rethrow_exception(Escaped);
    // After a cancellation the user has closed the dialog already.
    if (!Cancelled && FRunMode == emModal) CloseDialog(TFormIKDialog::mrOk);
}

void TQuillet::RunEnded()
{
    // No worker first: whoever sees DoneEvent may start reading at once.
    TWorkThread* Mine = FWorker;
    WorkThread.compare_exchange_strong(Mine, nullptr);
    DoneEvent.Set();
}

void TQuillet::CloseDialog(int Result)
{
    // The dialog exists once the event is set, and the request waits in its
    // queue until its modal loop runs.
    if (!DialogShownEvent.WaitFor(DialogShownTimeout) || !FormIKDialog) return;
    if (Result == TFormIKDialog::mrOk)
        FormIKDialog->ExitModalOk(FDialogRun);
    else
        FormIKDialog->ExitModalCancel(FDialogRun);
}

void TQuillet::WorkerExcepted(std::exception_ptr)
{
    // The body may have left before its own end of the run.
    RunEnded();
    // Only a modal run has a dialog waiting for its end.
    if (FRunMode == emModal) CloseDialog(TFormIKDialog::mrCancel);
}

void TQuillet::PageLaidOut(int PageNo)
{
    // A page that a keep-together group sent back is not told twice.
    if (PageNo <= FPagesTold) return;
    FPagesTold = PageNo;
    emit pageLaidOut(PageNo);
}

void TQuillet::PageFinal(int PageNo)
{
    FPagesFinal = PageNo;
    emit pageReady(PageNo);
}

bool TQuillet::isPageReady(int PageNo) const
{
    if (PageNo < 1) return false;
    if (isRunning()) return PageNo <= FPagesFinal.load();
    // Another component's run is rebuilding the image list.
    if (RunInProgress()) return false;
    return ImgList && PageNo <= PageCountOf(*ImgList);
}

bool TQuillet::ExtFunction(const std::string& ExtName, std::string& Data, bool& MoreValues)
{
    bool Result = false;
    // A copy: the handler runs outside the lock and may take its time.
    const TExtfunction Func = extFunc();
    if (Func) {
        QString Value = FromEngine(Data);
        Result = Func(FromEngine(ExtName), Value, MoreValues);
        // The value goes onto the page whatever it holds.
        Data = ToEngine(Value);
    } else {
        ShowMessageSync("No value for the external value \"" + ExtName +
                        "\": no ExtFunc handler is set (Event ExtFunc == nil)");
        Data.clear();
        MoreValues = false;
    }
    return Result;
}

std::string TQuillet::DatabaseName() const
{
    return ToEngine(databaseName());
}

std::unique_ptr<TQuery> TQuillet::CreateQuery(const std::string& Name)
{
    if (!FSession) {
        FSession = std::make_unique<TQtDatabaseSession>();
        FSession->setStatementTimeout(FStatementTimeout * 1000);
    }
    return FSession->CreateQuery(Name);
}

// ---- Preview and printing ---------------------------------------------------

void TQuillet::Show(int PageNo)
{
    ShowUsingScale(PageNo, 100);
}

void TQuillet::ShowUsingScale(int PageNo, int Scale)
{
    if (RunInProgress()) {
        if (isRunning() && isPageReady(PageNo) && FImg)
            ShowFinalPage(PageNo, Scale == 0 ? 100 : Scale);
        else
            RefuseWhileRunning();
        return;
    }
    try {
        if (FSrc.isEmpty()) return;
        if (Scale == 0) Scale = 100;
        if (!FImg) ErrMsg(etGeneral, "Property Img not assigned");
        if (!Printer) return;
        TCanvas& PrnCanvas = Printer->Canvas();
        TCanvas& ImgCanvas = FImg->canvas();
        ImgCanvas.Font().Assign(PrnCanvas.Font());
        if (ScreenPPI <= 0) ScreenPPI = ImgCanvas.Font().PixelsPerInch();
        // Measuring first makes the printer settle its resolution.
        if (PrnCanvas.TextWidth("Hello") != 0)
            ScreenRatio.X = static_cast<double>(PrnCanvas.Font().PixelsPerInch()) / ScreenPPI;
        ScreenRatio.Y = ScreenRatio.X;
        TReportRun::SetResolution(PrnCanvas.Font().PixelsPerInch());
        // No printer has ever measured: there is nothing to size the page by.
        if (!(ScreenRatio.X > 0)) return;

        // The whole sheet: the printable area and the unprintable borders.
        // The printer stands the way the layout left it, turned for its last
        // page; a page of a report that mixes sheets is shown on its own,
        // so the printer is first turned the way this page was laid out
        // (output turns it for every page it prints anyway).
        const auto SizePicture = [&] {
            if (const TIENewPage* M = ImgList ? PageMarkerOf(*ImgList, PageNo) : nullptr) {
                Printer->SetOrientation(M->Orientation);
                Printer->SetPaperSize(M->SheetWidth, M->SheetHeight);
            }
            const int Width = RoundPx((PxPerMm.X * (PrnBorders.Left + PrnBorders.Right) + Printer->PageWidth()) /
                                      ScreenRatio.X * Scale * 0.01);
            const int Height = RoundPx((PxPerMm.Y * (PrnBorders.Top + PrnBorders.Bottom) + Printer->PageHeight()) /
                                       ScreenRatio.Y * Scale * 0.01);
            FImg->setPictureSize(Width, Height);
            ImgCanvas.FillRect(0, 0, Width, Height);
        };
        // Text grows with the scale; the ratio above never depends on it.
        ImgCanvas.Font().SetPixelsPerInch(RoundPx(ScreenPPI * Scale * 0.01));
        SizePicture();

        if (RunPending || !ImgList) {
            // The run is no longer pending once it has been started: when an
            // asynchronous one is still going, the next preview shows it
            // instead of starting it all over again.
            RunPending = false;
            try {
                Exec(&PrnCanvas);
            } catch (...) {
            }
            if (!DoneEvent.IsSet()) {
                RefuseWhileRunning();
                return;
            }
            // Sized before the run, by the sheet of an earlier one.
            SizePicture();
        }
        // The factor from stored to preview pixels stays set for the host, as
        // it always has; the page itself is painted at the printer's
        // positions and scaled down by the painter.
        PxStretch = TRealPair{Scale * 0.01 / ScreenRatio.X, Scale * 0.01 / ScreenRatio.Y};
        if (QPainter* P = FImg->canvas().painter()) PaintPage(*P, *Printer, PageNo, PxStretch.X);
        RunPending = false;
        FImg->setVisible(true);
        FImg->update();
        if (!ImgList || PageNo < 1 || PageNo > PageCountOf(*ImgList))
            ErrMsg(etNoSuchPage, std::to_string(PageNo));
    } catch (const std::exception& E) {
        ShowError(E.what());
    } catch (...) {
    }
}

void TQuillet::ShowFinalPage(int PageNo, int Scale)
{
    try {
        // The worker measures on the printer's canvas and turns the printer
        // for every page it opens; the page's marker tells its sheet, the
        // resolution stays as the run began.
        const TIENewPage* M = PageMarkerOf(*ImgList, PageNo);
        if (!M || M->SheetWidth <= 0 || M->SheetHeight <= 0 || !Printer) return;
        const int PrnPpi = Printer->Canvas().Font().PixelsPerInch();
        if (ScreenPPI <= 0) ScreenPPI = FImg->canvas().Font().PixelsPerInch();
        if (!(ScreenRatio.X > 0)) ScreenRatio.X = ScreenRatio.Y = static_cast<double>(PrnPpi) / ScreenPPI;
        TCanvas& ImgCanvas = FImg->canvas();
        ImgCanvas.Font().SetPixelsPerInch(RoundPx(ScreenPPI * Scale * 0.01));
        const int Width = RoundPx(M->SheetWidth / ScreenRatio.X * Scale * 0.01);
        const int Height = RoundPx(M->SheetHeight / ScreenRatio.Y * Scale * 0.01);
        FImg->setPictureSize(Width, Height);
        ImgCanvas.FillRect(0, 0, Width, Height);
        // As a preview after the run: at the printer's positions, scaled.
        if (QPainter* P = FImg->canvas().painter()) PaintPage(*P, *Printer, PageNo, Scale * 0.01 / ScreenRatio.X);
        FImg->setVisible(true);
        FImg->update();
    } catch (const std::exception& E) {
        ShowError(E.what());
    } catch (...) {
    }
}

void TQuillet::PrintAll()
{
    Print(QString(), prfAll);
}

void TQuillet::Print(const QString& Range, TPageRangeFilter Filter)
{
    if (RunInProgress()) {
        RefuseWhileRunning();
        return;
    }
    try {
        if (FSrc.isEmpty()) return;
        if (!Printer) return;
        TCanvas& PrnCanvas = Printer->Canvas();
        PrnCanvas.TextWidth("Hello");
        TReportRun::SetResolution(PrnCanvas.Font().PixelsPerInch());
        if (RunPending || !ImgList) {
            // As in the preview: a run that is going is not started again.
            RunPending = false;
            Exec(&PrnCanvas);
        }
        if (!DoneEvent.IsSet()) {
            RefuseWhileRunning();
            return;
        }
        // A job that fails must not pass for a printed one.
        TReportRun::PrintPages(Printer, ToEngine(Range), Filter);
        RunPending = false;
    } catch (const std::exception& E) {
        ShowError(E.what());
    } catch (...) {
    }
}

// ---- Diagnostics ------------------------------------------------------------

void TQuillet::Check(TCanvas* Canvas, QTreeWidget* TreeView, QListWidget* ListControl)
{
    if (RunInProgress()) {
        RefuseWhileRunning();
        return;
    }
    if (Printer) {
        TCanvas& PrnCanvas = Printer->Canvas();
        if (PrnCanvas.TextWidth("Hello") != 0) TReportRun::SetResolution(PrnCanvas.Font().PixelsPerInch());
        if (!Canvas) Canvas = &PrnCanvas;
    }
    Exec(Canvas);
    if (!Canvas) return;
    if (!DoneEvent.IsSet()) {
        RefuseWhileRunning();
        return;
    }
    TTreeWidgetSink Tree(TreeView);
    TReportRun::DumpTree(TreeView ? &Tree : nullptr);
    TListWidgetStrings List(ListControl);
    TReportRun::DumpImages(ListControl ? &List : nullptr);
    if (TreeView) TreeView->setVisible(true);
    if (ListControl) ListControl->setVisible(true);
}

void TQuillet::Test(QString& Output)
{
    Output.clear();
    if (RunInProgress()) {
        RefuseWhileRunning();
        return;
    }
    if (!FImg) {
        ShowError(ErrorText(etGeneral, "Property Img not assigned"));
        return;
    }
    if (!Printer) return;
    TCanvas& PrnCanvas = Printer->Canvas();
    TCanvas& ImgCanvas = FImg->canvas();
    if (PrnCanvas.TextWidth("Hello") < 0) return;
    ImgCanvas.Font().Assign(PrnCanvas.Font());
    std::string Line = "1";
    QString Out;
    for (int i = 0; i < 26; ++i) {
        Line += static_cast<char>('A' + i);
        Line.append(static_cast<size_t>(i), ' ');
        const double Ratio = static_cast<double>(PrnCanvas.TextWidth(Line)) / ImgCanvas.TextWidth(Line);
        Out += QString::number(Ratio, 'g', 15) + QStringLiteral("\r\n");
    }
    Output = Out;
    ShowMessageSync(ToEngine(Out));
}

// ---- TQuilletView -----------------------------------------------------------

TQuilletView::TQuilletView(QWidget* Parent) : TImageControl(Parent), FReport(new TQuillet(this))
{
    FReport->setObjectName(QStringLiteral("report"));
    FReport->setImg(this);
}

TQuilletView::~TQuilletView()
{
    // Before the picture and canvas go: the report may still be running.
    delete FReport;
}

void TQuilletView::paintEvent(QPaintEvent* Event)
{
    if (!picture().isNull() || !property("designMode").toBool()) {
        TImageControl::paintEvent(Event);
        return;
    }
    // On a form being designed: show where the preview will be.
    QPainter P(this);
    P.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    P.drawRect(rect().adjusted(0, 0, -1, -1));
    P.drawText(rect(), Qt::AlignCenter, QStringLiteral("TQuillet"));
}

} // namespace quillet
