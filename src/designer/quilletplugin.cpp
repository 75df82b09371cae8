// The palette entry of the report component and the widget it places.
#include "quilletplugin.h"

#include <QIcon>
#include <QPixmap>

#include "quillet.h"
#include "quillet.xpm"

using namespace quillet;

TQuilletPlugin::TQuilletPlugin(QObject* Parent) : QObject(Parent)
{
}

QString TQuilletPlugin::name() const
{
    return QStringLiteral("quillet::TQuilletView");
}

QString TQuilletPlugin::group() const
{
    return QStringLiteral("Orv");
}

QString TQuilletPlugin::toolTip() const
{
    return QStringLiteral("TQuillet");
}

QString TQuilletPlugin::whatsThis() const
{
    return QStringLiteral("TQuillet");
}

QString TQuilletPlugin::includeFile() const
{
    // Where the installed headers are: forms include the component as hosts do.
    return QStringLiteral("quillet/quillet.h");
}

QIcon TQuilletPlugin::icon() const
{
    return QIcon(QPixmap(quillet_xpm));
}

bool TQuilletPlugin::isContainer() const
{
    return false;
}

QWidget* TQuilletPlugin::createWidget(QWidget* Parent)
{
    auto* View = new TQuilletView(Parent);
    // Shows where the preview goes while the form is being designed.
    View->setProperty("designMode", true);
    return View;
}

bool TQuilletPlugin::isInitialized() const
{
    return FInitialized;
}

void TQuilletPlugin::initialize(QDesignerFormEditorInterface*)
{
    FInitialized = true;
}

QString TQuilletPlugin::domXml() const
{
    return QStringLiteral(
        "<ui language=\"c++\">\n"
        " <widget class=\"quillet::TQuilletView\" name=\"quillet\">\n"
        "  <property name=\"geometry\">\n"
        "   <rect><x>0</x><y>0</y><width>200</width><height>280</height></rect>\n"
        "  </property>\n"
        " </widget>\n"
        "</ui>\n");
}
