// \Image: a picture placed on the line like a word, from a file or from the
// bytes of a database field.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "canvas.h"
#include "prgelems.h"
#include "values.h"

namespace quillet {

// \Image 'file' W H or \Image value W H: a picture W mm wide and H mm high
// (0 for either keeps the picture's aspect ratio; 0 for both, its natural
// size), at the current position. It ends the line first when it does not fit
// after what stands there, sets the line's bottom like a taller text, and
// breaks the page like any line. A relative file name is read from the host's
// base folder. A field's value is the picture itself (a BLOB), or the name of
// its file when it holds text; an empty value shows nothing.
class TImage : public TPrgElem {
public:
    std::string FileName;             // as written, or empty for a value
    std::unique_ptr<TForParam> Value; // the value that gives the picture
    std::string Folder;               // the host's base folder at the parse
    int Width = 0;                    // pixels; 0: from the aspect ratio
    int Height = 0;

    TImage() { KindName = "TImage"; }
    const char* ClassName() const override { return "TImage"; }
    bool Exec() override;

private:
    // The source now: its name, file or bytes; false for an empty value.
    bool Source(TPicture& P);
    // Pictures read in this element's runs, by file or by bytes: a picture
    // shown on every page is read once and stays one picture.
    std::map<std::string, std::shared_ptr<const TPicture>> FRead;
};

} // namespace quillet
