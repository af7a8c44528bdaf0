#include "fonts.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TALLORA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLORA_LEAK_CHECKED 1
#endif
#endif
#ifdef TALLORA_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace render {
namespace {

// fontconfig loses a few bytes, once a process, while it parses its
// configuration on the first look-up. Where the leak checker is built in,
// what is allocated during a look-up is left out of its check: the loss is
// the library's, and matching it against a suppression would start a
// symbolizer in every process that draws with a font.
#ifdef TALLORA_LEAK_CHECKED
struct unchecked_allocations {
    unchecked_allocations() { __lsan_disable(); }
    ~unchecked_allocations() { __lsan_enable(); }
    unchecked_allocations(const unchecked_allocations&) = delete;
    unchecked_allocations& operator=(const unchecked_allocations&) = delete;
};
#else
struct unchecked_allocations {};
#endif

constexpr const char* font_package = "fonts-dejavu-core";

found_face look_up(bool bold)
{
    [[maybe_unused]] const unchecked_allocations by_fontconfig;
    found_face found;
    found.name = bold ? "DejaVu Sans Mono Bold" : "DejaVu Sans Mono";
    const char* request = bold ? "DejaVu Sans Mono,monospace:weight=bold" : "DejaVu Sans Mono,monospace";
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request));
    if (!pattern) {
        found.error = std::strerror(ENOMEM);
        return found;
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* text = nullptr;
    if (!match || FcPatternGetString(match, FC_FILE, 0, &text) != FcResultMatch) {
        if (match)
            FcPatternDestroy(match);
        found.error = "no font found for " + found.name + "; install the Debian package " + font_package;
        return found;
    }
    found.file = reinterpret_cast<const char*>(text);
    if (FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch)
        found.postscript_name = reinterpret_cast<const char*>(text);
    FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
    // Bold made up from a regular face: fontconfig's own configuration says
    // so with embolden; without it, the weight of the face found tells.
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    int weight = FC_WEIGHT_BOLD;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    found.synthesised = bold && (embolden == FcTrue || weight < FC_WEIGHT_DEMIBOLD);
    found.match = match;
    return found;
}

// The whole content of a file; answers 0 or the errno of the failure.
int read_file(const std::string& path, std::string& content)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (struct stat about{}; ::fstat(fd, &about) == 0 && about.st_size > 0)
        content.reserve(static_cast<std::size_t>(about.st_size));
    int problem = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            problem = got < 0 ? errno : 0;
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return problem;
}

std::optional<embeddable_face> read_face(const found_face& found, std::string& error)
{
    const std::string font = "the font found for " + found.name + " (" + found.file + ")";
    const std::string remedy = "; install the Debian package " + std::string(font_package);
    if (!found.error.empty()) {
        error = found.error;
        return std::nullopt;
    }
    if (found.synthesised) {
        error = font + " is not a bold face (its bold would be synthesised)" + remedy;
        return std::nullopt;
    }
    std::string file;
    if (const int problem = read_file(found.file, file); problem != 0) {
        error = "cannot read " + font + ": " + std::strerror(problem);
        return std::nullopt;
    }
    embeddable_face face;
    face.postscript_name = found.postscript_name;
    std::string reason;
    if (!face.face.open(std::move(file), static_cast<unsigned>(found.index), reason)) {
        error = font + " " + reason + remedy;
        return std::nullopt;
    }
    return face;
}

// A face read once, or the reason it could not be.
struct read_once {
    std::optional<embeddable_face> face;
    std::string error;
};

read_once read(bool bold)
{
    read_once r;
    r.face = read_face(find_face(bold), r.error);
    return r;
}

} // namespace

const found_face& find_face(bool bold)
{
    if (bold) {
        static const found_face found = look_up(true);
        return found;
    }
    static const found_face found = look_up(false);
    return found;
}

const embeddable_face* embeddable(bool bold, std::string& error)
{
    const read_once* r = nullptr;
    if (bold) {
        static const read_once face = read(true);
        r = &face;
    } else {
        static const read_once face = read(false);
        r = &face;
    }
    if (!r->face)
        error = r->error;
    return r->face ? &*r->face : nullptr;
}

} // namespace render
