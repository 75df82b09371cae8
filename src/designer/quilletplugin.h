// Offers the report widgets to Qt Designer: the widget box gets, in the group
// "Orv", a "TQuillet" entry that places a TQuilletView (the preview control
// with the component inside it) and a "TQuilletViewer" entry that places the
// ready report viewer.
#pragma once

#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

// What the two entries share: the group, the include, the icon and the
// initialisation; each names its class and makes its widget.
class TQuilletWidgetPlugin : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit TQuilletWidgetPlugin(QObject* Parent = nullptr);

    QString group() const override;
    QString toolTip() const override;
    QString whatsThis() const override;
    QIcon icon() const override;
    bool isContainer() const override;
    bool isInitialized() const override;
    void initialize(QDesignerFormEditorInterface* Core) override;
    QString domXml() const override;

protected:
    // The class name without the namespace, as the tool tip shows it.
    virtual QString shortName() const = 0;
    virtual QSize defaultSize() const = 0;

private:
    bool FInitialized = false;
};

class TQuilletPlugin : public TQuilletWidgetPlugin {
    Q_OBJECT

public:
    using TQuilletWidgetPlugin::TQuilletWidgetPlugin;
    QString name() const override;
    QString includeFile() const override;
    QWidget* createWidget(QWidget* Parent) override;

protected:
    QString shortName() const override;
    QSize defaultSize() const override;
};

class TQuilletViewerPlugin : public TQuilletWidgetPlugin {
    Q_OBJECT

public:
    using TQuilletWidgetPlugin::TQuilletWidgetPlugin;
    QString name() const override;
    QString includeFile() const override;
    QWidget* createWidget(QWidget* Parent) override;

protected:
    QString shortName() const override;
    QSize defaultSize() const override;
};

// The plugin Designer loads: both entries.
class TQuilletPlugins : public QObject, public QDesignerCustomWidgetCollectionInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface")
    Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)

public:
    explicit TQuilletPlugins(QObject* Parent = nullptr);
    QList<QDesignerCustomWidgetInterface*> customWidgets() const override;

private:
    QList<QDesignerCustomWidgetInterface*> FWidgets;
};
