// TQuilletViewer, the ready preview of a report: a TQuillet component with a
// tool bar to page through the report, zoom, print through the print dialog
// and export to PDF or PNG, the run's progress with a Stop button, and a
// notice when what is shown is not the whole report.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "imgelems.h"
#include "quillet.h"

class QAction;
class QComboBox;
class QLabel;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolBar;

namespace quillet {

class TPageArea;

// What a print dialog chose, in the terms of the engine's print path.
struct TPrintChoice {
    // A PDF file (File), or a CUPS queue (Queue).
    bool Pdf = true;
    QString File;
    QString Queue;
    // The pages: a range text as the engine reads it ("2-5", "1,3"), empty
    // for every page, and the odd or even ones of those.
    QString Range;
    TPageRangeFilter Filter = prfAll;
    // For a queue; a PDF file is one copy.
    int Copies = 1;
    bool Collate = true;
};

// What an accepted print dialog left in its printer P. CurrentPage is the
// page a "current page" choice stands for. PageSet is the odd/even choice
// made outside Qt's dialog; the print system's own page set, where the
// dialog offers one, counts when PageSet is prfAll. Odd and even always mean
// the report's page numbers, not the sheets of the job.
TPrintChoice PrintChoiceOf(QPrinter& P, int CurrentPage, TPageRangeFilter PageSet = prfAll);

class TQuilletViewer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ databaseName WRITE setDatabaseName)
    Q_PROPERTY(QStringList Src READ src WRITE setSrc)
    Q_PROPERTY(int Zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    // Pages exist only once a report has run, never on a form being designed.
    Q_PROPERTY(int CurrentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged DESIGNABLE false)

public:
    enum TZoomMode { zmPercent, zmFitWidth, zmFitPage };
    Q_ENUM(TZoomMode)

    explicit TQuilletViewer(QWidget* Parent = nullptr);
    // Stops a run that is going and waits for it.
    ~TQuilletViewer() override;

    // The component the viewer runs: the host sets its external values and
    // anything else on it.
    TQuillet* report() const { return FReport; }
    QString databaseName() const { return FReport->databaseName(); }
    void setDatabaseName(const QString& Name) { FReport->setDatabaseName(Name); }
    QStringList src() const { return FReport->src(); }
    void setSrc(const QStringList& Lines) { FReport->setSrc(Lines); }

    // The pages shown: those of the latest run that can no longer change,
    // while it goes on; all of them once it is over.
    int pageCount() const { return static_cast<int>(FSheets.size()); }
    // The page at the top of the view (from 1; 0 without pages).
    int currentPage() const { return FCurrent; }
    // The zoom in effect, in per cent (100: 96 pixels to the inch), and how
    // it is chosen: a fixed percentage, or fitted to the view's width or to
    // the whole current page.
    int zoom() const;
    double zoomPercent() const { return FPercent; }
    TZoomMode zoomMode() const { return FMode; }
    // The percentages that zooming in and out step through (25 to 400).
    static const std::vector<int>& zoomSteps();
    // True while a run of the viewer's report is going.
    bool isRunning() const { return FRunning; }
    // True when the latest run was stopped or failed: the pages shown are
    // what it laid out before it ended. notice() says why.
    bool isIncomplete() const { return FIncomplete; }
    QString notice() const;

    // Prints the pages that Choice names through the engine's print path on
    // a printer of the layout's resolution; false (after saying why) when
    // it failed or there is nothing to print. Copies are the queue's to make:
    // a PDF file holds one.
    bool printReport(const TPrintChoice& Choice);
    // The whole report as a PDF file; as PNG files, one a page, at the zoom
    // in effect (pages.png becomes pages-1.png ...). False after saying why.
    bool exportPdf(const QString& FileName);
    bool exportPng(const QString& FileName);

public slots:
    // Runs the report (again) on the process-wide printer's canvas; each
    // page appears as soon as it is final.
    void run();
    // Asks the run that is going to stop.
    void stop();
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void setCurrentPage(int PageNo);
    void zoomIn();
    void zoomOut();
    void setZoom(int Percent);
    void fitWidth();
    void fitPage();
    // Opens the print dialog and prints what it chose.
    void print();
    // Ask for a file name, then export.
    void exportPdfAs();
    void exportPngAs();

signals:
    void currentPageChanged(int PageNo);
    void zoomChanged(int Percent);
    // The latest run is over and its pages are shown.
    void pagesShown(int PageCount);

private:
    friend class TPageArea;

    void RunStarted();
    void PageLaidOut(int PageNo);
    void PageReady(int PageNo);
    void RunFinished(bool Success);
    void ClearPages();
    // Pixels of the view per pixel of the printer at the zoom in effect.
    double Scale() const;
    // Sets the zoom (keeping the current page in view) and tells of it.
    void ApplyZoom(TZoomMode Mode, double Percent);
    // The percentage that Mode stands for in a view of the present size.
    double FitPercent(TZoomMode Mode) const;
    void UpdateControls();
    void ScrolledTo(int PageNo);
    bool Busy(const QString& What);
    int PrinterPpi() const;

    TQuillet* FReport;
    QToolBar* FBar;
    QSpinBox* FPageBox;
    QComboBox* FZoomBox;
    QAction* FFirst;
    QAction* FPrevious;
    QAction* FNext;
    QAction* FLast;
    QAction* FZoomIn;
    QAction* FZoomOut;
    QAction* FPrint;
    QAction* FExportPdf;
    QAction* FExportPng;
    QWidget* FRunBar;
    QLabel* FRunLabel;
    QProgressBar* FRunProgress;
    QPushButton* FStop;
    QLabel* FNotice;
    TPageArea* FArea;

    // The sheets of the pages shown, in printer pixels.
    std::vector<QSizeF> FSheets;
    int FCurrent = 0;
    TZoomMode FMode = zmFitWidth;
    double FPercent = 100;
    bool FRunning = false;
    bool FRunStarted = false;
    bool FStopAsked = false;
    int FPagesLaidOut = 0;
    bool FIncomplete = false;
    QString FRunError;
};

} // namespace quillet
