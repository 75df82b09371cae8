// The palette entries of the report widgets and the widgets they place.
#include "quilletplugin.h"

#include <QIcon>
#include <QPixmap>

#include "quillet.h"
#include "quillet.xpm"
#include "viewer.h"

using namespace quillet;

// ---- TQuilletWidgetPlugin ---------------------------------------------------

TQuilletWidgetPlugin::TQuilletWidgetPlugin(QObject* Parent) : QObject(Parent)
{
}

QString TQuilletWidgetPlugin::group() const
{
    return QStringLiteral("Orv");
}

QString TQuilletWidgetPlugin::toolTip() const
{
    return shortName();
}

QString TQuilletWidgetPlugin::whatsThis() const
{
    return shortName();
}

QIcon TQuilletWidgetPlugin::icon() const
{
    return QIcon(QPixmap(quillet_xpm));
}

bool TQuilletWidgetPlugin::isContainer() const
{
    return false;
}

bool TQuilletWidgetPlugin::isInitialized() const
{
    return FInitialized;
}

void TQuilletWidgetPlugin::initialize(QDesignerFormEditorInterface*)
{
    FInitialized = true;
}

QString TQuilletWidgetPlugin::domXml() const
{
    // uic declares the class as named here, so the name carries the namespace.
    const QSize S = defaultSize();
    return QStringLiteral(
               "<ui language=\"c++\">\n"
               " <widget class=\"%1\" name=\"%2\">\n"
               "  <property name=\"geometry\">\n"
               "   <rect><x>0</x><y>0</y><width>%3</width><height>%4</height></rect>\n"
               "  </property>\n"
               " </widget>\n"
               "</ui>\n")
        .arg(name(), shortName().mid(1).toLower())
        .arg(S.width())
        .arg(S.height());
}

// ---- TQuilletPlugin ---------------------------------------------------------

QString TQuilletPlugin::name() const
{
    return QStringLiteral("quillet::TQuilletView");
}

QString TQuilletPlugin::shortName() const
{
    return QStringLiteral("TQuillet");
}

QSize TQuilletPlugin::defaultSize() const
{
    return QSize(200, 280);
}

QString TQuilletPlugin::includeFile() const
{
    // Where the installed headers are: forms include the component as hosts do.
    return QStringLiteral("quillet/quillet.h");
}

QWidget* TQuilletPlugin::createWidget(QWidget* Parent)
{
    auto* View = new TQuilletView(Parent);
    // Shows where the preview goes while the form is being designed.
    View->setProperty("designMode", true);
    return View;
}

// ---- TQuilletViewerPlugin ---------------------------------------------------

QString TQuilletViewerPlugin::name() const
{
    return QStringLiteral("quillet::TQuilletViewer");
}

QString TQuilletViewerPlugin::shortName() const
{
    return QStringLiteral("TQuilletViewer");
}

QSize TQuilletViewerPlugin::defaultSize() const
{
    return QSize(480, 600);
}

QString TQuilletViewerPlugin::includeFile() const
{
    return QStringLiteral("quillet/viewer.h");
}

QWidget* TQuilletViewerPlugin::createWidget(QWidget* Parent)
{
    // Empty on the form: it shows pages once the host runs a report.
    return new TQuilletViewer(Parent);
}

// ---- TQuilletPlugins --------------------------------------------------------

TQuilletPlugins::TQuilletPlugins(QObject* Parent) : QObject(Parent)
{
    FWidgets << new TQuilletPlugin(this) << new TQuilletViewerPlugin(this);
}

QList<QDesignerCustomWidgetInterface*> TQuilletPlugins::customWidgets() const
{
    return FWidgets;
}
