// The font commands: each changes the current font of the layout (the font of
// LayoutCanvas) and records the change in the image list, so that drawing
// replays the same sequence of fonts. There is no font stack: a change lasts
// until the next one.
#pragma once

#include <string>

#include "canvas.h"
#include "prgelems.h"

namespace quillet {

// A whole font: face, size and style. The default font of every run is one of
// these with its defaults; the page break keeps one as a snapshot.
class TFontA : public TPrgElem {
public:
    std::string FontName = "Arial"; // at most MaxFontName characters
    int FontSize = 10;              // points
    TFontStyles FontStyle = 0;      // the parser never sets it
    TFontA();
    // Keeps the first MaxFontName characters of Name.
    TFontA(const std::string& Name, int Size, TFontStyles Style);
    void SetFontName(const std::string& Name);
    bool Exec() override;
    const char* ClassName() const override;
};

class TFntIt : public TPrgElem {
public:
    bool Exec() override;
    const char* ClassName() const override;
};

class TFntBold : public TPrgElem {
public:
    bool Exec() override;
    const char* ClassName() const override;
};

// Plain style: bold and italic off, face and size kept.
class TFntNormal : public TPrgElem {
public:
    bool Exec() override;
    const char* ClassName() const override;
};

class TFntSize : public TPrgElem {
public:
    int FontSize;
    explicit TFntSize(int Size);
    bool Exec() override;
    const char* ClassName() const override;
};

} // namespace quillet
