// The progress dialog of a modal run: what is going on, Stop and Minimize.
// The worker ends its modal loop by posting it a close request that carries
// the result; the dialog is created once and kept for the process's life.
#pragma once

#include <QDialog>
#include <QEvent>

class QLabel;
class QPushButton;

namespace quillet {

// The private close request: Result becomes the modal result (1 OK, the run
// has finished; 2 cancel). Run names the showing it is meant for (0: any).
class TCloseDialogEvent : public QEvent {
public:
    static constexpr QEvent::Type Id = static_cast<QEvent::Type>(0xF401);
    TCloseDialogEvent(int AResult, quint64 ARun) : QEvent(Id), Result(AResult), Run(ARun) {}
    const int Result;
    const quint64 Run;
};

class TFormIKDialog : public QDialog {
    Q_OBJECT
public:
    enum { mrOk = 1, mrCancel = 2 };

    explicit TFormIKDialog(QWidget* Parent = nullptr);

    QLabel* LabelMsg;
    QLabel* LabelWait;
    QPushButton* BtnStop;
    QPushButton* BtnMinimize;

    // Post the close request with the OK / cancel result for showing Run.
    // Callable from any thread.
    void ExitModalOk(quint64 Run = 0);
    void ExitModalCancel(quint64 Run = 0);

    // GUI thread: opens a showing and returns its number (never 0), so that a
    // request left over from an earlier run cannot close a later one.
    quint64 BeginRun();
    void EndRun();

protected:
    // The window procedure: carries out close requests.
    bool event(QEvent* E) override;
    // Escape and the window's close button stop the run like Stop does.
    void reject() override;

private slots:
    void BtnStopClick();
    void BtnMinimizeClick();

private:
    void FormCreate();

    quint64 FRunCount = 0;
    quint64 FRun = 0; // the open showing, 0 when none
};

// The progress dialog, created by the first modal run; nullptr before it.
extern TFormIKDialog* FormIKDialog;

} // namespace quillet
