// Offers the report component to Qt Designer: the widget box gets a
// "TQuillet" entry in the group "Orv" that places a TQuilletView, the preview
// control with the component inside it.
#pragma once

#include <QtUiPlugin/QDesignerCustomWidgetInterface>

class TQuilletPlugin : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetInterface")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit TQuilletPlugin(QObject* Parent = nullptr);

    QString name() const override;
    QString group() const override;
    QString toolTip() const override;
    QString whatsThis() const override;
    QString includeFile() const override;
    QIcon icon() const override;
    bool isContainer() const override;
    QWidget* createWidget(QWidget* Parent) override;
    bool isInitialized() const override;
    void initialize(QDesignerFormEditorInterface* Core) override;
    QString domXml() const override;

private:
    bool FInitialized = false;
};
