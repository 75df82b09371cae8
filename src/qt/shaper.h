// Text shaped with HarfBuzz on a face's own tables, as Qt's text layout
// shapes one item of one script in one font: the same glyphs at the same
// places, advances in 64ths of a pixel as its font engine gives them. It
// leaves out the layout's itemizing, line breaking and glyph run objects,
// which cost as much again as the shaping; texts that need them are left to
// the layout.
#pragma once

#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct hb_buffer_t;

namespace quillet {

// A face's units to the em and the advance of each glyph in them, from its
// font header and horizontal metrics; no advances for a face without them.
struct TDesignMetrics {
    int UnitsPerEm = 1000;
    std::vector<uint16_t> Advances;
};
TDesignMetrics DesignMetrics(const QRawFont& Face);

// Keeps a HarfBuzz face for each face it has shaped in; one thread's.
class TShaper {
public:
    TShaper();
    ~TShaper();
    TShaper(const TShaper&) = delete;
    TShaper& operator=(const TShaper&) = delete;

    // The glyphs of Text in Face alone, their positions in pixels from the
    // baseline origin (y downwards) and the advance of the whole text in
    // 64ths of a pixel; false (nothing set) when the text needs what only a
    // text layout does: a font for a character the face lacks, several
    // scripts, right-to-left text; or when the face has no TrueType outlines.
    bool shape(const QString& Text, const QRawFont& Face, QList<quint32>& Glyphs, QList<QPointF>& Pos,
               int64_t& Advance);
    // The advance alone, as the text layout measures it.
    bool advance(const QString& Text, const QRawFont& Face, int64_t& Advance);

private:
    struct TFace;
    struct TBufferFree {
        void operator()(hb_buffer_t* B) const;
    };
    TFace* FaceOf(const QRawFont& Face);
    // Shapes into the buffer; the number of glyphs, or -1 when the text is
    // the layout's work.
    int Run(const QString& Text, const QRawFont& Face);

    std::vector<std::pair<QRawFont, std::unique_ptr<TFace>>> FFaces;
    std::unique_ptr<hb_buffer_t, TBufferFree> FBuffer;
};

} // namespace quillet
