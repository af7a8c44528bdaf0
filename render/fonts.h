// The faces the renderer draws with: the monospaced font fontconfig finds
// for "DejaVu Sans Mono", and its bold face. Each is looked up, and read,
// once for the life of the program and only the first time it is needed.
// Only the renderer uses this.
#pragma once

#include "truetype.h"

#include <string>

#include <fontconfig/fontconfig.h>

namespace render {

// A face as fontconfig found it.
struct found_face {
    std::string name;  // what was asked for, as people say it: "DejaVu Sans Mono Bold"
    std::string error; // when nothing was found; the rest is then empty
    std::string file;
    int index = 0; // of the face in its file
    std::string postscript_name;
    bool synthesised = false;   // no bold face: bold is the regular one made heavier
    FcPattern* match = nullptr; // what cairo draws from
};

const found_face& find_face(bool bold);

// A face as a PDF embeds it.
struct embeddable_face {
    std::string postscript_name;
    truetype::face face;
};

// The face found, read and checked: nullptr with the reason when it cannot
// be embedded. The reason names the face, its file and the Debian package
// that brings the font: "the font found for DejaVu Sans Mono (FILE) is not
// a TrueType font; install the Debian package fonts-dejavu-core".
const embeddable_face* embeddable(bool bold, std::string& error);

} // namespace render
