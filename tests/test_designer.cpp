// The Designer plugin as Qt Designer meets it: loaded by QPluginLoader from
// its file, it offers the component and the viewer under the right names,
// group and includes, and places the host's own widgets.
#include <gtest/gtest.h>

#include <QPluginLoader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <memory>

#include "quillet.h"
#include "viewer.h"

using namespace quillet;

TEST(Designer, PluginLoadsAndPlacesTheComponentAndTheViewer)
{
#ifndef QUILLET_DESIGNER_PLUGIN
    GTEST_SKIP() << "the Designer plugin is not part of this build";
#else
    QPluginLoader Loader(QStringLiteral(QUILLET_DESIGNER_PLUGIN));
    ASSERT_TRUE(Loader.load()) << Loader.errorString().toStdString();
    auto* Collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(Loader.instance());
    ASSERT_NE(Collection, nullptr);
    const QList<QDesignerCustomWidgetInterface*> Widgets = Collection->customWidgets();
    ASSERT_EQ(Widgets.size(), 2);

    // uic writes the name as the class it declares, so it carries the
    // namespace; forms include the header where it is installed.
    struct Case {
        const char* Name;
        const char* Include;
    } Cases[] = {
        {"quillet::TQuilletView", "quillet/quillet.h"},
        {"quillet::TQuilletViewer", "quillet/viewer.h"},
    };
    for (size_t i = 0; i < 2; ++i) {
        QDesignerCustomWidgetInterface* Plugin = Widgets[static_cast<qsizetype>(i)];
        EXPECT_EQ(Plugin->name(), Cases[i].Name);
        EXPECT_EQ(Plugin->group(), "Orv");
        EXPECT_EQ(Plugin->includeFile(), Cases[i].Include);
        EXPECT_TRUE(Plugin->domXml().contains(QStringLiteral("class=\"%1\"").arg(Cases[i].Name))) << Cases[i].Name;
        EXPECT_FALSE(Plugin->icon().isNull());
    }

    // The plugin shares the component's library with the host: the widgets
    // are the host's own classes, not copies from a second engine.
    std::unique_ptr<QWidget> Widget(Widgets[0]->createWidget(nullptr));
    auto* View = qobject_cast<TQuilletView*>(Widget.get());
    ASSERT_NE(View, nullptr);
    ASSERT_NE(View->report(), nullptr);
    View->setSrc({"x"});
    EXPECT_EQ(View->report()->src(), QStringList{"x"});

    std::unique_ptr<QWidget> Second(Widgets[1]->createWidget(nullptr));
    auto* Viewer = qobject_cast<TQuilletViewer*>(Second.get());
    ASSERT_NE(Viewer, nullptr);
    // Its properties are what Designer's property editor sets.
    EXPECT_TRUE(Viewer->setProperty("DatabaseName", QStringLiteral("shop.db")));
    EXPECT_TRUE(Viewer->setProperty("Src", QStringList{"y"}));
    EXPECT_EQ(Viewer->report()->databaseName(), "shop.db");
    EXPECT_EQ(Viewer->report()->src(), QStringList{"y"});
#endif
}
