// Output of the laid-out report (ImgList) for the command line, the
// component and the viewer: one way to paint a page on screen or in an image,
// pages as PNG images, and a print of all or some pages to a PDF file or a
// CUPS queue.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "imgelems.h"

class QPainter;

namespace quillet {

// The whole sheet of page PageNo (printable area and unprintable borders) in
// pixels of Prn, turned and sized as the page was laid out; Prn's own paper
// for a page that does not exist. Prn is left as it was.
QSizeF SheetSize(TPrinter& Prn, int PageNo);
// The sheets of every page of ImgList, in one pass over it.
std::vector<QSizeF> SheetSizes(TPrinter& Prn);

// Paints page PageNo of ImgList on Painter from the sheet's top-left corner
// at the painter's origin, Zoom device pixels to a pixel of Prn. Text is
// placed and measured at Prn's resolution, exactly where the layout put it,
// and the painter's transform scales it down: the fragments of a line then
// never run into each other at any zoom, as they would if the text were
// measured again at the screen's size. Bars stay at least one device pixel
// thick. The preview, the viewer and PNG pages all paint through here; the
// printer draws the same elements with the same canvas at a zoom of 1.
void PaintPage(QPainter& Painter, TPrinter& Prn, int PageNo, double Zoom);

// The most pixels one page image may have unless the caller allows more:
// 16384 x 16384, 1 GiB of memory. An A3 sheet at 1000 % fits; a sheet of
// metres at a high scale is refused before anything is allocated.
constexpr qint64 DefaultMaxPagePixels = qint64(1) << 28;

// Page PageNo of ImgList as the preview shows it at Scale percent (0 means
// 100): the whole sheet, white, Scale percent of 96 dots per inch, with the
// page turned as it was laid out. Prn is the printer the report was laid out
// for (its resolution and page size). A page that does not exist gives a
// blank sheet. Throws Exception for a scale outside 0..1000 and for an image
// of more than MaxPixels pixels (before allocating it).
QImage RenderPage(TPrinter& Prn, int PageNo, int Scale = 100, qint64 MaxPixels = DefaultMaxPagePixels);

// The file that page PageNo of a PNG output goes to: "%d" in Pattern stands
// for the page number; without it a single page takes Pattern itself and
// several pages get "-<page>" before the extension (pages.png -> pages-3.png).
QString PngFileName(const QString& Pattern, int PageNo, bool SeveralPages);

// Writes page PageNo as the PNG file Name, put in place whole: a failed
// write leaves no cut-off picture and an older file of the name as it was.
// Throws Exception when the file cannot be written or the scale is bad.
// A page image of more than MaxPixels pixels is refused before it is made.
void SavePageAsPng(TPrinter& Prn, const QString& Name, int PageNo, int Scale = 100,
                   qint64 MaxPixels = DefaultMaxPagePixels);

// Writes every page that Range lists (all when empty) and Filter passes as a
// PNG file named by PngFileName; returns the files written, in page order.
// Throws Exception for a bad range text ("Number expected"), a bad scale or
// a file that cannot be written.
QStringList SavePagesAsPng(TPrinter& Prn, const QString& Pattern, const std::string& Range,
                           TPageRangeFilter Filter, int Scale = 100, qint64 MaxPixels = DefaultMaxPagePixels);

// Prints the pages that Range lists (all when empty) and Filter passes on
// Prn, as one document titled Title ("Database Report" when empty: the
// PDF's title and the print job's name), each sheet turned as its
// page was laid out. Prn must be the printer the report was laid out on
// (a TQtPrinter set to a PDF file or a queue); it stands as the process-wide
// Printer while it prints. Throws Exception when the range text is bad
// (nothing is begun) or printing fails (the begun document is aborted: no
// partial PDF is left).
void PrintReport(TPrinter& Prn, const std::string& Range = std::string(), TPageRangeFilter Filter = prfAll,
                 const std::string& Title = std::string());

} // namespace quillet
