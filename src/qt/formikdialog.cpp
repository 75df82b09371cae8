// The progress dialog. Its layout is fixed in pixels, as it was designed; the
// captions follow the message language in force when it is created.
#include "formikdialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "diagnostics.h"

namespace quillet {

TFormIKDialog* FormIKDialog = nullptr;

namespace {

QFont SansSerif()
{
    QFont F(QStringLiteral("MS Sans Serif"));
    F.setStyleHint(QFont::SansSerif);
    return F;
}

} // namespace

TFormIKDialog::TFormIKDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("FormIKDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(229, 114);
    setModal(true);

    QFont FormFont = SansSerif();
    FormFont.setPixelSize(11); // 8 points at 96 pixels per inch, whatever the screen
    setFont(FormFont);
    // The labels have a font of their own, a little larger than the form's.
    QFont LabelFont = SansSerif();
    LabelFont.setPixelSize(13);

    LabelMsg = new QLabel(this);
    LabelMsg->setObjectName(QStringLiteral("LabelMsg"));
    LabelMsg->setGeometry(6, 12, 196, 16);
    LabelMsg->setFont(LabelFont);

    LabelWait = new QLabel(this);
    LabelWait->setObjectName(QStringLiteral("LabelWait"));
    LabelWait->setGeometry(6, 30, 81, 16);
    LabelWait->setFont(LabelFont);

    BtnMinimize = new QPushButton(this);
    BtnMinimize->setObjectName(QStringLiteral("BtnMinimize"));
    BtnMinimize->setGeometry(138, 46, 89, 25);
    BtnMinimize->setAutoDefault(false);

    BtnStop = new QPushButton(this);
    BtnStop->setObjectName(QStringLiteral("BtnStop"));
    BtnStop->setGeometry(138, 72, 89, 40);
    BtnStop->setAutoDefault(false);

    setTabOrder(BtnMinimize, BtnStop);
    connect(BtnStop, &QPushButton::clicked, this, &TFormIKDialog::BtnStopClick);
    connect(BtnMinimize, &QPushButton::clicked, this, &TFormIKDialog::BtnMinimizeClick);

    setWindowTitle(QStringLiteral("Inkmere Dialog"));
    LabelMsg->setText(QStringLiteral("Quillet is being processed"));
    LabelWait->setText(QStringLiteral("Please wait ..."));
    BtnStop->setText(QStringLiteral("Stop"));
    BtnMinimize->setText(QStringLiteral("Minimize"));
    FormCreate();
    // The labels size themselves to their captions, as they did where they
    // were designed: the font that stands in for MS Sans Serif is wider, and
    // "Please wait ..." would lose its dots in the designed 81 pixels.
    for (QLabel* L : {LabelMsg, LabelWait}) {
        const QSize Hint = L->sizeHint();
        L->resize(std::max(L->width(), Hint.width()), std::max(L->height(), Hint.height()));
    }
}

void TFormIKDialog::FormCreate()
{
    // A later change of the language leaves an existing dialog as it is.
    if (DlgLang != 1) return;
    setWindowTitle(QStringLiteral("Минуточку!"));
    LabelMsg->setText(QStringLiteral("Идет расчет отчета"));
    LabelWait->setText(QStringLiteral("Ждите ..."));
    BtnStop->setText(QStringLiteral("Остановить"));
}

void TFormIKDialog::ExitModalOk(quint64 Run)
{
    QCoreApplication::postEvent(this, new TCloseDialogEvent(mrOk, Run));
}

void TFormIKDialog::ExitModalCancel(quint64 Run)
{
    QCoreApplication::postEvent(this, new TCloseDialogEvent(mrCancel, Run));
}

quint64 TFormIKDialog::BeginRun()
{
    FRun = ++FRunCount;
    return FRun;
}

void TFormIKDialog::EndRun()
{
    FRun = 0;
}

bool TFormIKDialog::event(QEvent* E)
{
    if (E->type() == TCloseDialogEvent::Id) {
        const auto* C = static_cast<TCloseDialogEvent*>(E);
        if (FRun != 0 && (C->Run == 0 || C->Run == FRun)) {
            if (C->Result != 0)
                done(C->Result);
            else
                setResult(0);
        }
        return true;
    }
    return QDialog::event(E);
}

void TFormIKDialog::reject()
{
    done(mrCancel);
}

void TFormIKDialog::BtnStopClick()
{
    done(mrCancel);
}

void TFormIKDialog::BtnMinimizeClick()
{
    // The whole application goes to the task bar; the run goes on.
    const QWidgetList Windows = QApplication::topLevelWidgets();
    for (QWidget* W : Windows)
        if (W->isVisible() && !W->isMinimized()) W->showMinimized();
}

} // namespace quillet
