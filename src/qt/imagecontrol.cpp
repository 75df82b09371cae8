// The picture keeps a painter open on it, so that the canvas can draw at any
// time; the widget shows the picture whenever it is repainted.
#include "imagecontrol.h"

#include <QPaintEvent>
#include <algorithm>

namespace quillet {

namespace {

// A preview larger than this is a mistake (a scale of thousands of per cent),
// not something to allocate gigabytes for.
constexpr qint64 MaxPicturePixels = qint64(1) << 28;

} // namespace

TImageControl::TImageControl(QWidget* Parent) : QWidget(Parent), FCanvas(96)
{
}

TImageControl::~TImageControl()
{
    FCanvas.setPainter(nullptr);
    if (FPainter.isActive()) FPainter.end();
}

void TImageControl::setPictureSize(int Width, int Height)
{
    FCanvas.setPainter(nullptr);
    if (FPainter.isActive()) FPainter.end();
    resize(std::max(Width, 0), std::max(Height, 0));
    FPicture = QImage();
    if (Width > 0 && Height > 0 && qint64(Width) * Height <= MaxPicturePixels)
        FPicture = QImage(Width, Height, QImage::Format_RGB32);
    if (!FPicture.isNull() && FPainter.begin(&FPicture)) {
        FCanvas.setPainter(&FPainter);
        FCanvas.FillRect(0, 0, Width, Height);
    }
    updateGeometry();
    update();
}

QSize TImageControl::sizeHint() const
{
    return FPicture.isNull() ? QWidget::sizeHint() : FPicture.size();
}

void TImageControl::paintEvent(QPaintEvent* Event)
{
    if (FPicture.isNull()) return;
    QPainter P(this);
    P.drawImage(Event->rect().topLeft(), FPicture, Event->rect());
}

} // namespace quillet
