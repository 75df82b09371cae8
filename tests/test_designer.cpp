// The Designer plugin as Qt Designer meets it: loaded by QPluginLoader from
// its file, it offers the component under the right name, group and include,
// and places a preview control with the component inside.
#include <gtest/gtest.h>

#include <QPluginLoader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <memory>

#include "quillet.h"

using namespace quillet;

TEST(Designer, PluginLoadsAndPlacesTheComponent)
{
#ifndef QUILLET_DESIGNER_PLUGIN
    GTEST_SKIP() << "the Designer plugin is not part of this build";
#else
    QPluginLoader Loader(QStringLiteral(QUILLET_DESIGNER_PLUGIN));
    ASSERT_TRUE(Loader.load()) << Loader.errorString().toStdString();
    auto* Plugin = qobject_cast<QDesignerCustomWidgetInterface*>(Loader.instance());
    ASSERT_NE(Plugin, nullptr);
    // uic writes the name as the class it declares, so it carries the namespace.
    EXPECT_EQ(Plugin->name(), "quillet::TQuilletView");
    EXPECT_EQ(Plugin->group(), "Orv");
    // Forms include the header where it is installed.
    EXPECT_EQ(Plugin->includeFile(), "quillet/quillet.h");
    EXPECT_TRUE(Plugin->domXml().contains("class=\"quillet::TQuilletView\""));
    std::unique_ptr<QWidget> Widget(Plugin->createWidget(nullptr));
    // The plugin shares the component's library with the host: the widget is
    // the host's own TQuilletView, not a copy from a second engine.
    auto* View = qobject_cast<TQuilletView*>(Widget.get());
    ASSERT_NE(View, nullptr);
    ASSERT_NE(View->report(), nullptr);
    View->setSrc({"x"});
    EXPECT_EQ(View->report()->src(), QStringList{"x"});
#endif
}
