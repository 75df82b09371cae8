// The preview's image control: a widget that holds a picture and a canvas
// painting on it, and shows the picture at its top-left corner.
#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "qtcanvas.h"

namespace quillet {

class TImageControl : public QWidget {
    Q_OBJECT
public:
    explicit TImageControl(QWidget* Parent = nullptr);
    ~TImageControl() override;

    // Draws on the picture. Its font's pixels per inch set the size of text
    // drawn on it directly; report pages are painted through its painter at
    // the printer's resolution (PaintPage).
    TQtCanvas& canvas() { return FCanvas; }
    const QImage& picture() const { return FPicture; }

    // Gives the control and its picture Width x Height pixels; the new
    // picture is filled with the canvas brush. A size that is not positive,
    // or too large to hold, leaves an empty picture that ignores drawing.
    void setPictureSize(int Width, int Height);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage FPicture;
    QPainter FPainter;
    TQtCanvas FCanvas;
};

} // namespace quillet
