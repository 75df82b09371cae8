// TQuillet, the report component a host program places: it holds the script,
// the database name, the preview control and the host's external values, runs
// the report on a worker thread in one of three modes, previews any page at
// any scale, prints, and dumps the program tree and the image list.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host.h"
#include "imagecontrol.h"
#include "imgelems.h"
#include "run.h"
#include "workthread.h"

class QListWidget;
class QTreeWidget;
namespace quillet {

class TQtDatabaseSession;

class TQuillet : public QObject, public TReportHost {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ databaseName WRITE setDatabaseName)
    Q_PROPERTY(QStringList Src READ src WRITE setSrc)
    Q_PROPERTY(TImageControl* Img READ img WRITE setImg)
    Q_PROPERTY(TReportExecMode ExecMode READ execMode WRITE setExecMode)
    Q_PROPERTY(int PageCount READ pageCount)
    Q_PROPERTY(int DlgLang READ dlgLang WRITE setDlgLang)
    Q_PROPERTY(unsigned WaitTimeout READ waitTimeout WRITE setWaitTimeout)
    Q_PROPERTY(int StatementTimeout READ statementTimeout WRITE setStatementTimeout)
    Q_PROPERTY(bool Running READ isRunning)

public:
    enum TReportExecMode { emModal, emAsyncExec, emSyncExec };
    Q_ENUM(TReportExecMode)

    // Asked on the worker thread for the external value ExtName: fills Data
    // with the value and sets MoreValues when further values follow.
    using TExtfunction = std::function<bool(const QString& ExtName, QString& Data, bool& MoreValues)>;

    explicit TQuillet(QObject* Owner = nullptr);
    // Waits for a run of its own that is still going, after asking it to stop.
    ~TQuillet() override;

    // The database name, the base folder and the handler are read by the
    // worker too, so the host may change them while a run is going.
    QString databaseName() const;
    void setDatabaseName(const QString& Name);
    const QStringList& src() const { return FSrc; }
    // Takes a copy of the lines; what is laid out changes only with Exec.
    void setSrc(const QStringList& Value);
    void SetBody(const QStringList& Value) { setSrc(Value); }
    TImageControl* img() const { return FImg; }
    void setImg(TImageControl* Img) { FImg = Img; }
    TReportExecMode execMode() const { return FExecMode; }
    void setExecMode(TReportExecMode Mode) { FExecMode = Mode; }
    TExtfunction extFunc() const;
    void setExtFunc(TExtfunction Func);
    // The folder that a picture the script names by a relative path is read
    // from (usually the script's own); empty for the working folder.
    QString baseFolder() const;
    void setBaseFolder(const QString& Folder);
    // The number of the last page of the latest run.
    int pageCount() const { return FPageCount; }

    // Starts a run that parses Src and lays the report out measuring on
    // Canvas (normally the printer's); returns as ExecMode says.
    virtual void Exec(TCanvas* Canvas);
    // The run's body, on the worker thread.
    virtual void ExecInThread();
    // Draws page PageNo (from 1) on Img at Scale per cent (0: 100), running
    // the report first if it has not run yet.
    virtual void Show(int PageNo);
    virtual void ShowUsingScale(int PageNo, int Scale);
    virtual void PrintAll();
    // Prints the pages that Range lists ("1,3 5-7"; every page when empty)
    // and that pass Filter.
    virtual void Print(const QString& Range, TPageRangeFilter Filter);
    bool ExtFunction(const std::string& ExtName, std::string& Data, bool& MoreValues) override;
    std::string DatabaseName() const override;
    std::string BaseFolder() const override;
    std::unique_ptr<TQuery> CreateQuery(const std::string& DatabaseName) override;

    // Runs the report on Canvas (the printer's when nullptr), then shows the
    // program tree in TreeView and the image list in ListControl.
    void Check(TCanvas* Canvas, QTreeWidget* TreeView, QListWidget* ListControl);
    // The ratio of printer to preview text widths for 26 growing lines, one
    // per line; also shown.
    void Test(QString& Output);
    // The message language of the process: 0 English, 1 Russian.
    int dlgLang() const;
    void setDlgLang(int Value);
    void SetDlgLang(int Value) { setDlgLang(Value); }
    int GetDlgLang() const { return dlgLang(); }
    unsigned waitTimeout() const { return WaitTimeout; }
    void setWaitTimeout(unsigned Ms) { WaitTimeout = Ms; }
    // Asks a run of this component that is going to stop; it ends at the
    // next point the layout looks, and runFinished tells of it (Success
    // false). Nothing happens when no run of ours is going.
    void stop();
    // Seconds an SQL statement of a run may take before it is cancelled and
    // the run ends with a message; 0 (the default): no limit. Taken when a
    // run opens its first query.
    int statementTimeout() const { return FStatementTimeout; }
    void setStatementTimeout(int Seconds) { FStatementTimeout = Seconds < 0 ? 0 : Seconds; }
    // True from Exec until the run's worker has finished it.
    bool isRunning() const { return FWorkers.load() > 0 && !DoneEvent.IsSet(); }
    // Whether page PageNo of the latest run can be shown: while the run goes
    // on, once pageReady has been sent for it; after the run, every page
    // the run made.
    bool isPageReady(int PageNo) const;

    // Set when a run has finished (also by error or cancellation); reset
    // when one starts.
    TEvent DoneEvent;
    // Set just before the progress dialog's modal loop starts.
    TEvent DialogShownEvent;
    // How long a caller waits for a run to finish, in milliseconds.
    unsigned WaitTimeout = 10800000;

private:
    std::atomic<int> FStatementTimeout{0};

public:

signals:
    // Sent by Exec when a run has been started.
    void runStarted();
    // Sent from the run's worker when the layout has finished page PageNo,
    // each page once, in rising order.
    void pageLaidOut(int PageNo);
    // Sent from the run's worker when page PageNo can no longer change, each
    // page once, in rising order, the first ones long before a long run is
    // over: Show and ShowUsingScale draw such a page while the run goes on.
    // At the end of a run the pages not yet told are told.
    void pageReady(int PageNo);
    // Sent when a run is over and nothing of it runs any more: Success is
    // false when it was cancelled or showed an error.
    void runFinished(bool Success);
    // Every message the component shows, as it shows it; those of a run are
    // sent from its worker.
    void errorMessage(const QString& Message);

protected:
    // Pixels per inch of the preview font at 100 %.
    int ScreenPPI = 96;
    // The measuring canvas of the latest Exec.
    TCanvas* ExecCanvas = nullptr;
    // True until a preview or print has got to its end.
    bool RunPending = true;

private:
    // True while a run (of any component) has a worker.
    static bool RunInProgress();
    // Waits for the workers of this component to end; false after Ms ms.
    bool WaitForWorkers(unsigned Ms);
    int ShowDialog();
    // The worker's end of a run: no worker any more, and DoneEvent.
    void RunEnded();
    // Worker: waits for the dialog to be up, then asks it to close.
    void CloseDialog(int Result);
    void WorkerExcepted(std::exception_ptr E);

    // Guards FDatabaseName, FBaseFolder and FExtFunc.
    mutable std::mutex FPropLock;
    QString FDatabaseName;
    QString FBaseFolder;
    QStringList FSrc;
    // The lines the run in progress lays out, taken by Exec: the host may
    // set Src again while the worker reads them.
    QStringList FRunSrc;
    QPointer<TImageControl> FImg;
    TExtfunction FExtFunc;
    TReportExecMode FExecMode = emModal;
    // The mode of the run in progress, fixed when it starts.
    TReportExecMode FRunMode = emModal;
    std::atomic<int> FPageCount{0};
    // The worker this component started last; only compared, never followed.
    TWorkThread* FWorker = nullptr;
    // Workers of this component that may still call back into it.
    std::atomic<int> FWorkers{0};
    // The dialog showing the worker closes.
    std::atomic<quint64> FDialogRun{0};
    // The run's script, parse and layout.
    TReportRun FRun;
    // The scanner as the latest run found it when it started, copied on the
    // GUI thread while nothing scanned: what a refusal describes while a
    // worker owns the scanner.
    struct TScanCopy {
        bool HasText = false;
        std::string Text;
        int Pos = 0;
    };
    TScanCopy FScanAtRunStart;
    void RefuseWhileRunning();
    // The run's database connections, opened and closed on the worker.
    std::unique_ptr<TQtDatabaseSession> FSession;
    // Shows S (engine text) and sends it as errorMessage.
    void ShowError(const std::string& S);
    void PageLaidOut(int PageNo) override;
    // The pages of the run in progress told so far.
    int FPagesTold = 0;
    void PageFinal(int PageNo) override;
    // The pages of the run in progress that are final; set on the worker,
    // read on the GUI thread.
    std::atomic<int> FPagesFinal{0};
    // Draws page PageNo, final, while the run goes on: from the page's own
    // record, without the printer, which the layout is using.
    void ShowFinalPage(int PageNo, int Scale);
    // The outcome of the run in progress, for runFinished.
    std::atomic<bool> FRunOk{false};
};

using TReportExecMode = TQuillet::TReportExecMode;

// The component with its preview control in one widget, for form designers:
// the component's properties can be set on the form, and the widget is the
// image control it previews on.
class TQuilletView : public TImageControl {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ databaseName WRITE setDatabaseName)
    Q_PROPERTY(QStringList Src READ src WRITE setSrc)
    Q_PROPERTY(TQuillet::TReportExecMode ExecMode READ execMode WRITE setExecMode)

public:
    explicit TQuilletView(QWidget* Parent = nullptr);
    ~TQuilletView() override;

    TQuillet* report() const { return FReport; }

    QString databaseName() const { return FReport->databaseName(); }
    void setDatabaseName(const QString& Name) { FReport->setDatabaseName(Name); }
    QStringList src() const { return FReport->src(); }
    void setSrc(const QStringList& Lines) { FReport->setSrc(Lines); }
    TQuillet::TReportExecMode execMode() const { return FReport->execMode(); }
    void setExecMode(TQuillet::TReportExecMode Mode) { FReport->setExecMode(Mode); }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TQuillet* FReport;
};

} // namespace quillet
