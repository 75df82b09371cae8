// The viewer lays its pages out one under another in a scroll area and paints
// each through PaintPage, the preview's one paint path, into an image it keeps
// while the zoom stays. A run goes on the component's worker without its
// modal dialog: the viewer shows the progress itself, and each page as soon as
// the component tells that it can no longer change, page 1 long before a long
// run is over.
#include "viewer.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "diagnostics.h"
#include "qstrings.h"
#include "qtcanvas.h"
#include "qtoutput.h"
#include "workthread.h"

namespace quillet {

namespace {

// Screen pixels to the inch at 100 %, as the component's preview and the
// PNG pages have it.
constexpr double ScreenPpi = 96;
// Blank around the pages and between them, in view pixels.
constexpr int Margin = 12;
constexpr int Gap = 12;
// Fitted zooms stay within these; the steps within 25..400.
constexpr double MinFit = 10;
constexpr double MaxZoom = 400;
constexpr double MinZoom = 25;
// Page images kept for painting, at most so many bytes (an A4 page at 400 %
// takes 57 MB); the ones farthest from the current page go first.
constexpr qsizetype CacheBytes = qsizetype(256) << 20;

// The print system's own job options, as Qt's print dialog leaves them on
// the printer: name, value, name, value ...
const auto CupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

TPageRangeFilter Swapped(TPageRangeFilter F)
{
    return F == prfOdd ? prfEven : F == prfEven ? prfOdd : prfAll;
}

} // namespace

TPrintChoice PrintChoiceOf(QPrinter& P, int CurrentPage, TPageRangeFilter PageSet)
{
    TPrintChoice C;
    C.Pdf = P.outputFormat() == QPrinter::PdfFormat;
    C.File = P.outputFileName();
    C.Queue = P.printerName();
    switch (P.printRange()) {
    case QPrinter::PageRange:
        C.Range = QStringLiteral("%1-%2").arg(P.fromPage()).arg(std::max(P.fromPage(), P.toPage()));
        break;
    case QPrinter::CurrentPage:
        C.Range = QString::number(std::max(1, CurrentPage));
        break;
    default:
        break;
    }
    TPageRangeFilter Sheets = prfAll;
    const QStringList Options =
        P.printEngine() ? P.printEngine()->property(CupsOptionsKey).toStringList() : QStringList();
    for (qsizetype i = 0; i + 1 < Options.size(); i += 2) {
        // Pages typed as a list ("1,3-5") are left to the print system.
        if (Options[i] == QLatin1String("page-ranges") && C.Range.isEmpty()) C.Range = Options[i + 1];
        if (Options[i] == QLatin1String("page-set"))
            Sheets = Options[i + 1] == QLatin1String("odd") ? prfOdd
                     : Options[i + 1] == QLatin1String("even") ? prfEven
                                                               : prfAll;
    }
    // The dialog's page set counts the sheets of the job, so for a range that
    // starts on an even page it swapped odd and even; the engine counts the
    // report's pages.
    if (P.printRange() == QPrinter::PageRange && P.fromPage() % 2 == 0) Sheets = Swapped(Sheets);
    C.Filter = PageSet != prfAll ? PageSet : Sheets;
    C.Copies = std::max(1, P.copyCount());
    C.Collate = P.collateCopies();
    return C;
}

// ---- The pages --------------------------------------------------------------

class TPageArea : public QAbstractScrollArea {
public:
    explicit TPageArea(TQuilletViewer& Viewer) : FViewer(Viewer)
    {
        setObjectName(QStringLiteral("pages"));
        setBackgroundRole(QPalette::Dark);
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
        // Fitting to the width must not make the scroll bar come and go.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setFocusPolicy(Qt::StrongFocus);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (!FNavigating) FViewer.ScrolledTo(PageAtTop());
        });
    }

    // Places the pages at the viewer's scale; keeps the cached images only
    // when the scale stays.
    void Relayout()
    {
        const double S = FViewer.Scale();
        if (S != FScale) FCache.clear();
        FScale = S;
        FTops.clear();
        FWidth = 0;
        int Y = Margin;
        for (const QSizeF& Sheet : FViewer.FSheets) {
            const QSize Px = PageSize(Sheet);
            FTops.push_back(Y);
            Y += Px.height() + Gap;
            FWidth = std::max(FWidth, Px.width());
        }
        FHeight = FTops.empty() ? 0 : Y - Gap + Margin;
        UpdateBars();
        viewport()->update();
    }

    void Clear()
    {
        FCache.clear();
        FTops.clear();
        FWidth = FHeight = 0;
        UpdateBars();
        viewport()->update();
    }

    // Brings page PageNo (from 1) to the top of the view.
    void ScrollToPage(int PageNo)
    {
        if (PageNo < 1 || PageNo > static_cast<int>(FTops.size())) return;
        FNavigating = true;
        verticalScrollBar()->setValue(FTops[static_cast<size_t>(PageNo) - 1] - Margin);
        FNavigating = false;
        viewport()->update();
    }

    // The page the top of the view is on; at the end of the scroll range,
    // the last page whose top can be seen, since the last pages may never
    // reach the top.
    int PageAtTop() const
    {
        if (FTops.empty()) return 0;
        const int Top = verticalScrollBar()->value();
        const QScrollBar* Bar = verticalScrollBar();
        int Page = 1;
        if (Bar->maximum() > 0 && Top >= Bar->maximum()) {
            for (size_t i = 0; i < FTops.size(); ++i)
                if (FTops[i] < Top + viewport()->height()) Page = static_cast<int>(i) + 1;
            return Page;
        }
        for (size_t i = 0; i < FTops.size(); ++i)
            if (FTops[i] <= Top + Margin + Gap / 2) Page = static_cast<int>(i) + 1;
        return Page;
    }

    // Where page PageNo lies in the view's coordinates.
    QRect PageRect(int PageNo) const
    {
        if (PageNo < 1 || PageNo > static_cast<int>(FTops.size())) return {};
        const QSize Px = PageSize(FViewer.FSheets[static_cast<size_t>(PageNo) - 1]);
        const int Content = std::max(viewport()->width(), FWidth + 2 * Margin);
        const int X = (Content - Px.width()) / 2 - horizontalScrollBar()->value();
        return QRect(QPoint(X, FTops[static_cast<size_t>(PageNo) - 1] - verticalScrollBar()->value()), Px);
    }

    // The image of a page as the view shows it (also for tests).
    QImage PageImage(int PageNo)
    {
        auto It = FCache.find(PageNo);
        if (It != FCache.end()) return It.value();
        // A page that may still change (or another component's run that
        // rebuilds the image list) is not painted.
        if (!Printer || !ImgList || !FViewer.FReport->isPageReady(PageNo)) return {};
        const QSize Px = PageSize(FViewer.FSheets[static_cast<size_t>(PageNo) - 1]);
        const qreal Dpr = devicePixelRatioF();
        QImage Img(Px * Dpr, QImage::Format_RGB32);
        if (Img.isNull()) return {};
        Img.setDevicePixelRatio(Dpr);
        Img.fill(Qt::white);
        {
            QPainter P(&Img);
            P.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            PaintPage(P, *Printer, PageNo, FScale);
        }
        qsizetype Bytes = Img.sizeInBytes();
        for (const QImage& Kept : FCache) Bytes += Kept.sizeInBytes();
        while (Bytes > CacheBytes && !FCache.isEmpty()) {
            // The page farthest from the current one makes room.
            int Far = FCache.begin().key();
            for (auto K = FCache.begin(); K != FCache.end(); ++K)
                if (std::abs(K.key() - FViewer.FCurrent) > std::abs(Far - FViewer.FCurrent)) Far = K.key();
            Bytes -= FCache.value(Far).sizeInBytes();
            FCache.remove(Far);
        }
        FCache.insert(PageNo, Img);
        return Img;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(viewport());
        const QRect View = viewport()->rect();
        for (int Page = 1; Page <= static_cast<int>(FTops.size()); ++Page) {
            const QRect R = PageRect(Page);
            if (!R.intersects(View)) continue;
            P.fillRect(R.translated(3, 3), QColor(0, 0, 0, 70));
            const QImage Img = PageImage(Page);
            if (Img.isNull())
                P.fillRect(R, Qt::white);
            else
                P.drawImage(R.topLeft(), Img);
        }
    }

    void resizeEvent(QResizeEvent* E) override
    {
        QAbstractScrollArea::resizeEvent(E);
        if (FViewer.FMode != TQuilletViewer::zmPercent)
            FViewer.ApplyZoom(FViewer.FMode, 0);
        else
            UpdateBars();
    }

    void wheelEvent(QWheelEvent* E) override
    {
        if (E->modifiers() & Qt::ControlModifier) {
            const int Delta = E->angleDelta().y();
            if (Delta > 0) FViewer.zoomIn();
            if (Delta < 0) FViewer.zoomOut();
            E->accept();
            return;
        }
        QAbstractScrollArea::wheelEvent(E);
    }

private:
    QSize PageSize(const QSizeF& Sheet) const
    {
        return QSize(std::max(1, qRound(Sheet.width() * FScale)), std::max(1, qRound(Sheet.height() * FScale)));
    }

    void UpdateBars()
    {
        const QSize V = viewport()->size();
        QScrollBar* H = horizontalScrollBar();
        QScrollBar* Vb = verticalScrollBar();
        H->setRange(0, std::max(0, FWidth + 2 * Margin - V.width()));
        H->setPageStep(V.width());
        H->setSingleStep(20);
        FNavigating = true;
        Vb->setRange(0, std::max(0, FHeight - V.height()));
        FNavigating = false;
        Vb->setPageStep(V.height());
        Vb->setSingleStep(20);
    }

    TQuilletViewer& FViewer;
    double FScale = 0;
    std::vector<int> FTops;
    int FWidth = 0;
    int FHeight = 0;
    bool FNavigating = false;
    QHash<int, QImage> FCache;
};

// ---- The viewer -------------------------------------------------------------

TQuilletViewer::TQuilletViewer(QWidget* Parent) : QWidget(Parent), FReport(new TQuillet(this))
{
    FReport->setObjectName(QStringLiteral("report"));
    // The viewer shows the run's progress itself.
    FReport->setExecMode(TQuillet::emAsyncExec);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    FBar = new QToolBar(this);
    FBar->setObjectName(QStringLiteral("toolBar"));
    FBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* St = style();
    const auto MakeAction = [this](const QString& Name, const QString& Text, const QIcon& Icon,
                                   const QList<QKeySequence>& Keys, void (TQuilletViewer::*Slot)()) {
        auto* A = new QAction(Icon, Text, this);
        A->setObjectName(Name);
        A->setShortcuts(Keys);
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (!Keys.isEmpty()) A->setToolTip(Text + QStringLiteral(" (") + Keys.first().toString(QKeySequence::NativeText) + QLatin1Char(')'));
        connect(A, &QAction::triggered, this, Slot);
        // Also on the viewer itself, so that the keys work wherever in it the focus is.
        addAction(A);
        return A;
    };
    FFirst = MakeAction(QStringLiteral("firstPage"), tr("First"), St->standardIcon(QStyle::SP_MediaSkipBackward),
                        {QKeySequence(Qt::Key_Home)}, &TQuilletViewer::firstPage);
    FPrevious = MakeAction(QStringLiteral("previousPage"), tr("Previous"), St->standardIcon(QStyle::SP_ArrowBack),
                           {QKeySequence(Qt::Key_PageUp)}, &TQuilletViewer::previousPage);
    FNext = MakeAction(QStringLiteral("nextPage"), tr("Next"), St->standardIcon(QStyle::SP_ArrowForward),
                       {QKeySequence(Qt::Key_PageDown)}, &TQuilletViewer::nextPage);
    FLast = MakeAction(QStringLiteral("lastPage"), tr("Last"), St->standardIcon(QStyle::SP_MediaSkipForward),
                       {QKeySequence(Qt::Key_End)}, &TQuilletViewer::lastPage);
    FZoomOut = MakeAction(QStringLiteral("zoomOut"), tr("Zoom out"), QIcon(),
                          QKeySequence::keyBindings(QKeySequence::ZoomOut), &TQuilletViewer::zoomOut);
    FZoomIn = MakeAction(QStringLiteral("zoomIn"), tr("Zoom in"), QIcon(),
                         QKeySequence::keyBindings(QKeySequence::ZoomIn) << QKeySequence(Qt::CTRL | Qt::Key_Equal),
                         &TQuilletViewer::zoomIn);
    FPrint = MakeAction(QStringLiteral("print"), tr("Print..."), QIcon::fromTheme(QStringLiteral("document-print")),
                        {QKeySequence(Qt::CTRL | Qt::Key_P)}, &TQuilletViewer::print);
    FExportPdf = MakeAction(QStringLiteral("exportPdf"), tr("PDF..."), QIcon(), {}, &TQuilletViewer::exportPdfAs);
    FExportPng = MakeAction(QStringLiteral("exportPng"), tr("PNG..."), QIcon(), {}, &TQuilletViewer::exportPngAs);
    FZoomOut->setText(QStringLiteral("\u2212"));
    FZoomIn->setText(QStringLiteral("+"));
    FExportPdf->setToolTip(tr("Save the report as a PDF file"));
    FExportPng->setToolTip(tr("Save the pages as PNG pictures at the zoom shown"));

    FPageBox = new QSpinBox(FBar);
    FPageBox->setObjectName(QStringLiteral("pageBox"));
    FPageBox->setKeyboardTracking(false);
    FPageBox->setAlignment(Qt::AlignRight);
    FPageBox->setMinimumWidth(90);
    connect(FPageBox, &QSpinBox::valueChanged, this, [this](int Page) {
        if (Page != FCurrent && Page >= 1) setCurrentPage(Page);
    });

    FZoomBox = new QComboBox(FBar);
    FZoomBox->setObjectName(QStringLiteral("zoomBox"));
    FZoomBox->setEditable(true);
    FZoomBox->setInsertPolicy(QComboBox::NoInsert);
    FZoomBox->addItem(tr("Fit width"), -zmFitWidth);
    FZoomBox->addItem(tr("Fit page"), -zmFitPage);
    for (int Step : zoomSteps()) FZoomBox->addItem(QStringLiteral("%1 %").arg(Step), Step);
    FZoomBox->setMinimumContentsLength(8);
    connect(FZoomBox, &QComboBox::activated, this, [this](int Index) {
        const int V = FZoomBox->itemData(Index).toInt();
        if (V == -zmFitWidth) fitWidth();
        else if (V == -zmFitPage) fitPage();
        else setZoom(V);
    });
    connect(FZoomBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        QString T = FZoomBox->currentText();
        T.remove(QLatin1Char('%'));
        bool Ok = false;
        const int V = T.trimmed().toInt(&Ok);
        if (Ok) setZoom(V);
        else UpdateControls();
    });

    FBar->addAction(FFirst);
    FBar->addAction(FPrevious);
    FBar->addWidget(FPageBox);
    FBar->addAction(FNext);
    FBar->addAction(FLast);
    FBar->addSeparator();
    FBar->addAction(FZoomOut);
    FBar->addWidget(FZoomBox);
    FBar->addAction(FZoomIn);
    FBar->addSeparator();
    FBar->addAction(FPrint);
    FBar->addAction(FExportPdf);
    FBar->addAction(FExportPng);
    Layout->addWidget(FBar);

    FRunBar = new QWidget(this);
    FRunBar->setObjectName(QStringLiteral("runBar"));
    auto* RunLayout = new QHBoxLayout(FRunBar);
    RunLayout->setContentsMargins(8, 4, 8, 4);
    FRunLabel = new QLabel(FRunBar);
    FRunLabel->setObjectName(QStringLiteral("runLabel"));
    FRunProgress = new QProgressBar(FRunBar);
    // How many pages there will be is known only at the end.
    FRunProgress->setRange(0, 0);
    FRunProgress->setMaximumHeight(14);
    FStop = new QPushButton(tr("Stop"), FRunBar);
    FStop->setObjectName(QStringLiteral("stop"));
    connect(FStop, &QPushButton::clicked, this, &TQuilletViewer::stop);
    RunLayout->addWidget(FRunLabel);
    RunLayout->addWidget(FRunProgress, 1);
    RunLayout->addWidget(FStop);
    FRunBar->hide();
    Layout->addWidget(FRunBar);

    FNotice = new QLabel(this);
    FNotice->setObjectName(QStringLiteral("notice"));
    FNotice->setWordWrap(true);
    FNotice->setMargin(6);
    FNotice->setStyleSheet(QStringLiteral("QLabel { background: #fff3c4; color: #5a3e00; border-bottom: 1px solid #d9b44a; }"));
    FNotice->hide();
    Layout->addWidget(FNotice);

    FArea = new TPageArea(*this);
    Layout->addWidget(FArea, 1);
    setFocusProxy(FArea);

    connect(FReport, &TQuillet::runStarted, this, &TQuilletViewer::RunStarted);
    connect(FReport, &TQuillet::pageLaidOut, this, &TQuilletViewer::PageLaidOut);
    connect(FReport, &TQuillet::pageReady, this, &TQuilletViewer::PageReady);
    connect(FReport, &TQuillet::runFinished, this, &TQuilletViewer::RunFinished);
    connect(FReport, &TQuillet::errorMessage, this, [this](const QString& M) {
        if (FRunning && FRunError.isEmpty()) FRunError = M;
    });
    UpdateControls();
}

TQuilletViewer::~TQuilletViewer()
{
    // The report waits for a run of its own to end, serving the worker's
    // calls meanwhile: none may reach this half-destroyed viewer.
    disconnect(FReport, nullptr, this, nullptr);
    delete FReport;
}

const std::vector<int>& TQuilletViewer::zoomSteps()
{
    static const std::vector<int> Steps{25, 50, 75, 100, 125, 150, 200, 300, 400};
    return Steps;
}

int TQuilletViewer::zoom() const
{
    return qRound(FPercent);
}

QString TQuilletViewer::notice() const
{
    return FNotice->isHidden() ? QString() : FNotice->text();
}

int TQuilletViewer::PrinterPpi() const
{
    return Printer ? std::max(1, Printer->Canvas().Font().PixelsPerInch()) : 600;
}

double TQuilletViewer::Scale() const
{
    return FPercent * 0.01 * ScreenPpi / PrinterPpi();
}

// ---- Runs ---------------------------------------------------------------------

void TQuilletViewer::run()
{
    if (FRunning) return;
    FIncomplete = false;
    FNotice->hide();
    if (!Printer) {
        FIncomplete = true;
        FNotice->setText(tr("No printer to lay the report out for."));
        FNotice->show();
        return;
    }
    if (FReport->src().isEmpty()) {
        ClearPages();
        UpdateControls();
        return;
    }
    FRunStarted = false;
    FReport->setExecMode(TQuillet::emAsyncExec);
    FReport->Exec(&Printer->Canvas());
    // A refused run (another one is going) has said why; nothing started.
    if (!FRunStarted) UpdateControls();
}

void TQuilletViewer::stop()
{
    if (!FRunning) return;
    FStopAsked = true;
    FStop->setEnabled(false);
    FRunLabel->setText(tr("Stopping..."));
    FReport->stop();
}

void TQuilletViewer::RunStarted()
{
    FRunStarted = true;
    FRunning = true;
    FStopAsked = false;
    FRunError.clear();
    FPagesLaidOut = 0;
    ClearPages();
    FRunLabel->setText(tr("Laying out the report..."));
    FStop->setEnabled(true);
    FRunBar->show();
    UpdateControls();
}

void TQuilletViewer::PageLaidOut(int PageNo)
{
    if (!FRunning) return;
    FPagesLaidOut = PageNo;
    if (!FStopAsked) FRunLabel->setText(tr("Laying out: %n page(s) done", nullptr, PageNo));
}

void TQuilletViewer::PageReady(int PageNo)
{
    if (!FRunning || !ImgList) return;
    // While the run goes on a page's sheet comes from its marker alone: the
    // worker turns the printer for every page it opens.
    const size_t Before = FSheets.size();
    while (static_cast<int>(FSheets.size()) < PageNo) {
        const TIENewPage* M = PageMarkerOf(*ImgList, static_cast<int>(FSheets.size()) + 1);
        if (!M || M->SheetWidth <= 0 || M->SheetHeight <= 0) break;
        FSheets.emplace_back(M->SheetWidth, M->SheetHeight);
    }
    if (FSheets.size() == Before) return;
    if (FCurrent == 0) FCurrent = 1;
    // The first page fixes a fitted zoom; later ones only lengthen the view.
    if (Before == 0)
        ApplyZoom(FMode, FPercent);
    else
        FArea->Relayout();
    UpdateControls();
    if (Before == 0) emit currentPageChanged(FCurrent);
}

void TQuilletViewer::RunFinished(bool Success)
{
    FRunning = false;
    FRunBar->hide();
    const int Keep = FCurrent;
    FSheets = Printer && ImgList ? SheetSizes(*Printer) : std::vector<QSizeF>();
    const int Pages = pageCount();
    FIncomplete = !Success;
    if (!Success) {
        QString Why;
        if (FStopAsked)
            Why = tr("it was stopped after %n page(s).", nullptr, Pages);
        else if (!FRunError.isEmpty())
            Why = FRunError;
        else
            Why = tr("the run failed.");
        FNotice->setText(tr("The report is incomplete: %1").arg(Why));
        FNotice->show();
    }
    FCurrent = Pages == 0 ? 0 : std::clamp(Keep, 1, Pages);
    ApplyZoom(FMode, FPercent);
    FArea->ScrollToPage(FCurrent);
    UpdateControls();
    emit currentPageChanged(FCurrent);
    emit pagesShown(Pages);
}

void TQuilletViewer::ClearPages()
{
    FSheets.clear();
    FCurrent = 0;
    FArea->Clear();
}

// ---- Navigation ---------------------------------------------------------------

void TQuilletViewer::firstPage() { setCurrentPage(1); }
void TQuilletViewer::previousPage() { setCurrentPage(FCurrent - 1); }
void TQuilletViewer::nextPage() { setCurrentPage(FCurrent + 1); }
void TQuilletViewer::lastPage() { setCurrentPage(pageCount()); }

void TQuilletViewer::setCurrentPage(int PageNo)
{
    if (pageCount() == 0) return;
    PageNo = std::clamp(PageNo, 1, pageCount());
    const bool Changed = PageNo != FCurrent;
    FCurrent = PageNo;
    // Fitting the page follows the page's own sheet.
    if (FMode == zmFitPage) ApplyZoom(FMode, 0);
    FArea->ScrollToPage(PageNo);
    UpdateControls();
    if (Changed) emit currentPageChanged(PageNo);
}

void TQuilletViewer::ScrolledTo(int PageNo)
{
    if (PageNo == FCurrent || PageNo < 1) return;
    FCurrent = PageNo;
    UpdateControls();
    emit currentPageChanged(PageNo);
}

// ---- Zoom ---------------------------------------------------------------------

void TQuilletViewer::zoomIn()
{
    for (int Step : zoomSteps())
        if (Step > FPercent + 0.5) {
            ApplyZoom(zmPercent, Step);
            return;
        }
    ApplyZoom(zmPercent, MaxZoom);
}

void TQuilletViewer::zoomOut()
{
    const auto& S = zoomSteps();
    for (auto It = S.rbegin(); It != S.rend(); ++It)
        if (*It < FPercent - 0.5) {
            ApplyZoom(zmPercent, *It);
            return;
        }
    ApplyZoom(zmPercent, MinZoom);
}

void TQuilletViewer::setZoom(int Percent)
{
    ApplyZoom(zmPercent, std::clamp<double>(Percent, MinZoom, MaxZoom));
}

void TQuilletViewer::fitWidth() { ApplyZoom(zmFitWidth, 0); }
void TQuilletViewer::fitPage() { ApplyZoom(zmFitPage, 0); }

double TQuilletViewer::FitPercent(TZoomMode Mode) const
{
    if (FSheets.empty()) return FPercent;
    const double PerPx = ScreenPpi / PrinterPpi(); // view pixels per printer pixel at 100 %
    const QSize View = FArea->viewport()->size();
    const double Room = std::max(1, View.width() - 2 * Margin - 3);
    double Widest = 0;
    for (const QSizeF& S : FSheets) Widest = std::max(Widest, S.width());
    double P = 100 * Room / (Widest * PerPx);
    if (Mode == zmFitPage) {
        const QSizeF& S = FSheets[static_cast<size_t>(std::max(FCurrent, 1)) - 1];
        const double Tall = std::max(1, View.height() - 2 * Margin - 3);
        P = std::min(100 * Room / (S.width() * PerPx), 100 * Tall / (S.height() * PerPx));
    }
    return std::clamp(P, MinFit, MaxZoom);
}

void TQuilletViewer::ApplyZoom(TZoomMode Mode, double Percent)
{
    const int Before = zoom();
    FMode = Mode;
    FPercent = Mode == zmPercent ? Percent : FitPercent(Mode);
    FArea->Relayout();
    if (FCurrent > 0) FArea->ScrollToPage(FCurrent);
    UpdateControls();
    if (zoom() != Before) emit zoomChanged(zoom());
}

// ---- Controls -----------------------------------------------------------------

void TQuilletViewer::UpdateControls()
{
    const int N = pageCount();
    // The pages shown so far can be paged through while the run goes on;
    // printing and export wait for its end.
    const bool Pages = N > 0;
    const bool Whole = Pages && !FRunning;
    {
        const QSignalBlocker Block(FPageBox);
        FPageBox->setRange(N > 0 ? 1 : 0, N);
        FPageBox->setValue(FCurrent);
        FPageBox->setSuffix(QStringLiteral(" / %1").arg(N));
        FPageBox->setEnabled(Pages);
    }
    FFirst->setEnabled(Pages && FCurrent > 1);
    FPrevious->setEnabled(Pages && FCurrent > 1);
    FNext->setEnabled(Pages && FCurrent < N);
    FLast->setEnabled(Pages && FCurrent < N);
    FPrint->setEnabled(Whole);
    FExportPdf->setEnabled(Whole);
    FExportPng->setEnabled(Whole);
    FZoomIn->setEnabled(FPercent < MaxZoom - 0.5);
    FZoomOut->setEnabled(FPercent > MinZoom + 0.5);
    const QSignalBlocker Block(FZoomBox);
    if (FMode == zmFitWidth)
        FZoomBox->setEditText(tr("Fit width"));
    else if (FMode == zmFitPage)
        FZoomBox->setEditText(tr("Fit page"));
    else
        FZoomBox->setEditText(QStringLiteral("%1 %").arg(zoom()));
}

// ---- Printing and export -------------------------------------------------------

bool TQuilletViewer::Busy(const QString& What)
{
    if (FRunning) {
        ShowMessageSync(ToEngine(tr("The report is still running: %1 has to wait for it.").arg(What)));
        return true;
    }
    if (pageCount() == 0 || !Printer) {
        ShowMessageSync(ToEngine(tr("There are no pages to %1.").arg(What)));
        return true;
    }
    return false;
}

void TQuilletViewer::print()
{
    if (Busy(tr("print"))) return;
    QPrinter Dlg(QPrinter::HighResolution);
    Dlg.setDocName(QStringLiteral("Database Report"));
    const auto* Prn = dynamic_cast<TQtPrinter*>(Printer);
    if (Prn && !Prn->isPdf()) {
        Dlg.setPrinterName(Prn->queue());
    } else {
        Dlg.setOutputFormat(QPrinter::PdfFormat);
        Dlg.setOutputFileName(Prn && !Prn->pdfFile().isEmpty() ? Prn->pdfFile()
                                                               : QDir::home().filePath(QStringLiteral("report.pdf")));
    }
    QPrintDialog Dialog(&Dlg, this);
    Dialog.setObjectName(QStringLiteral("printDialog"));
    // The paper and its orientation are the layout's: no page setup here.
    Dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintCurrentPage);
    Dialog.setMinMax(1, pageCount());
    Dialog.setFromTo(1, pageCount());
    // Odd and even pages for every printer, PDF files included, which Qt's
    // own page set leaves out.
    auto* Tab = new QWidget;
    Tab->setWindowTitle(tr("Report"));
    auto* Form = new QFormLayout(Tab);
    auto* PageSet = new QComboBox(Tab);
    PageSet->setObjectName(QStringLiteral("reportPageSet"));
    PageSet->addItem(tr("All pages"), prfAll);
    PageSet->addItem(tr("Odd pages"), prfOdd);
    PageSet->addItem(tr("Even pages"), prfEven);
    Form->addRow(tr("Print:"), PageSet);
    Dialog.setOptionTabs({Tab});
    if (Dialog.exec() != QDialog::Accepted) return;
    printReport(PrintChoiceOf(Dlg, FCurrent, static_cast<TPageRangeFilter>(PageSet->currentData().toInt())));
}

bool TQuilletViewer::printReport(const TPrintChoice& Choice)
{
    if (Busy(tr("print"))) return false;
    try {
        // A printer of its own for the job, of the resolution the layout
        // measured at: the host's printer keeps its output.
        TQtPrinter Out(PrinterPpi());
        if (Choice.Pdf) {
            if (Choice.File.isEmpty()) throw Exception(ToEngine(tr("No PDF file to print to")));
            Out.setPdfFile(Choice.File);
        } else {
            // The queue makes the copies, as the print system offers.
            Out.setQueue(Choice.Queue);
            Out.setCopies(Choice.Copies);
            Out.qprinter().setCollateCopies(Choice.Collate);
        }
        PrintReport(Out, ToEngine(Choice.Range), Choice.Filter);
        return true;
    } catch (const std::exception& E) {
        ShowMessageSync(E.what());
    }
    return false;
}

bool TQuilletViewer::exportPdf(const QString& FileName)
{
    if (Busy(tr("save"))) return false;
    TPrintChoice C;
    C.File = FileName;
    return printReport(C);
}

bool TQuilletViewer::exportPng(const QString& FileName)
{
    if (Busy(tr("save"))) return false;
    try {
        SavePagesAsPng(*Printer, FileName, std::string(), prfAll, std::clamp(zoom(), 1, 1000));
        return true;
    } catch (const std::exception& E) {
        ShowMessageSync(E.what());
    }
    return false;
}

void TQuilletViewer::exportPdfAs()
{
    if (Busy(tr("save"))) return;
    const QString Name = QFileDialog::getSaveFileName(this, tr("Save as PDF"), QDir::home().filePath(QStringLiteral("report.pdf")),
                                                      tr("PDF files (*.pdf)"));
    if (!Name.isEmpty()) exportPdf(Name);
}

void TQuilletViewer::exportPngAs()
{
    if (Busy(tr("save"))) return;
    const QString Name = QFileDialog::getSaveFileName(this, tr("Save pages as PNG"),
                                                      QDir::home().filePath(QStringLiteral("report.png")),
                                                      tr("PNG pictures (*.png)"));
    if (!Name.isEmpty()) exportPng(Name);
}

} // namespace quillet
