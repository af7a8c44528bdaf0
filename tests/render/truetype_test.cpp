// The TrueType faces a PDF embeds: a subset draws its characters exactly as
// the whole face does and holds nothing else, the cap height comes from the
// face, fonts of other kinds are refused; and the MD5 digests that name
// subsets and files.

#include "md5.h"
#include "render_test_support.h"
#include "test_support/files.h"
#include "truetype.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

namespace {

// The whole regular face.
std::string dejavu()
{
    static const std::string file = test_support::read_file(dejavu_path);
    return file;
}

std::string hex(const std::array<std::uint8_t, 16>& digest)
{
    std::string out;
    char two[3];
    for (const std::uint8_t byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        out += two;
    }
    return out;
}

struct digest_case {
    std::string input;
    const char* digest;
};

// RFC 1321's test suite, and input that fills blocks exactly and across.
TEST(md5, gives_the_digests_of_the_reference)
{
    const digest_case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& c : cases) {
        render::md5 whole;
        whole.update(c.input);
        EXPECT_EQ(hex(whole.finish()), c.digest) << c.input.substr(0, 20);
        // The same bytes in pieces of every size up to a block and a half.
        render::md5 pieces;
        for (std::size_t at = 0, size = 1; at < c.input.size(); at += size, size = size % 97 + 1)
            pieces.update(std::string_view(c.input).substr(at, size));
        EXPECT_EQ(hex(pieces.finish()), c.digest) << c.input.substr(0, 20) << " in pieces";
    }
}

// FreeType, an independent reader of fonts.
class freetype : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
    void TearDown() override
    {
        for (FT_Face face : faces_)
            FT_Done_Face(face);
        FT_Done_FreeType(library_);
    }

    FT_Face open(const std::string& bytes)
    {
        kept_.push_back(bytes);
        FT_Face face = nullptr;
        EXPECT_EQ(FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(kept_.back().data()),
                                     static_cast<FT_Long>(kept_.back().size()), 0, &face),
                  0);
        if (face)
            faces_.push_back(face);
        return face;
    }

    // The glyphs `glyph` is drawn from: itself and the parts of composite
    // glyphs, all the way down.
    static void glyphs_of(FT_Face face, FT_UInt glyph, std::set<FT_UInt>& all)
    {
        if (!all.insert(glyph).second)
            return;
        ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0);
        if (face->glyph->format != FT_GLYPH_FORMAT_COMPOSITE)
            return;
        const FT_UInt parts = face->glyph->num_subglyphs;
        std::vector<FT_Int> indexes(parts);
        for (FT_UInt i = 0; i < parts; ++i) {
            FT_UInt flags = 0;
            FT_Int arg1 = 0, arg2 = 0;
            FT_Matrix transform{};
            ASSERT_EQ(FT_Get_SubGlyph_Info(face->glyph, i, &indexes[i], &flags, &arg1, &arg2, &transform), 0);
        }
        for (const FT_Int part : indexes)
            glyphs_of(face, static_cast<FT_UInt>(part), all);
    }

    struct outline {
        std::vector<FT_Vector> points;
        std::vector<short> contours;
        std::vector<char> tags;
        FT_Pos advance = 0;
        bool operator==(const outline& o) const
        {
            const auto same_points = [&] {
                for (std::size_t i = 0; i < points.size(); ++i)
                    if (points[i].x != o.points[i].x || points[i].y != o.points[i].y)
                        return false;
                return true;
            };
            return points.size() == o.points.size() && same_points() && contours == o.contours &&
                   tags == o.tags && advance == o.advance;
        }
    };

    // A character's outline as the face draws it, in font units.
    static outline outline_of(FT_Face face, char32_t c)
    {
        outline out;
        EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        const FT_Outline& o = face->glyph->outline;
        out.points.assign(o.points, o.points + o.n_points);
        out.contours.assign(o.contours, o.contours + o.n_contours);
        out.tags.assign(o.tags, o.tags + o.n_points);
        out.advance = face->glyph->metrics.horiAdvance;
        return out;
    }

    FT_Library library_ = nullptr;
    std::vector<FT_Face> faces_;
    std::list<std::string> kept_; // what the faces read from
};

struct subset_case {
    const char* name;
    std::u32string characters;
};

// Letters of a worksheet; letters whose glyphs are built from others
// (accented ones, a ligature); one of them twice; one the face lacks.
const subset_case subset_cases[] = {
    {"two_letters", U"ABBA"},
    {"a_worksheet", U" 0123456789+-*/_():Pgs*Answer"},
    {"composite_glyphs", U"\u00e9\u00c5\u01c4e"},
    {"every_printable_character", U" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                  U"abcdefghijklmnopqrstuvwxyz{|}~"},
    {"a_character_the_face_lacks", U"x\U0001F9EE"},
};

void PrintTo(const subset_case& c, std::ostream* out) { *out << c.name; }

class subset : public freetype, public testing::WithParamInterface<subset_case> {};

// The subset draws each character exactly as the whole face does, holds the
// glyphs they are drawn from and .notdef and no other, and maps no other
// character.
TEST_P(subset, draws_its_characters_as_the_face_does_and_holds_nothing_else)
{
    const std::u32string& characters = GetParam().characters;
    render::truetype::face face;
    std::string error;
    ASSERT_TRUE(face.open(dejavu(), 0, error)) << error;
    std::string font;
    ASSERT_TRUE(face.subset(std::vector<char32_t>(characters.begin(), characters.end()), font, error))
        << error;

    FT_Face whole = open(dejavu());
    FT_Face part = open(font);
    ASSERT_TRUE(whole && part);
    std::set<FT_UInt> needed{0};
    for (const char32_t c : characters) {
        if (const FT_UInt g = FT_Get_Char_Index(whole, c); g != 0)
            glyphs_of(whole, g, needed);
    }
    EXPECT_EQ(part->num_glyphs, static_cast<FT_Long>(needed.size()));
    for (const char32_t c : characters) {
        const bool in_face = FT_Get_Char_Index(whole, c) != 0;
        EXPECT_EQ(FT_Get_Char_Index(part, c) != 0, in_face) << "U+" << std::hex << static_cast<unsigned>(c);
        if (in_face) {
            EXPECT_TRUE(outline_of(part, c) == outline_of(whole, c))
                << "U+" << std::hex << static_cast<unsigned>(c);
        }
    }
    for (const char32_t other : {U'Q', U'\u00e8', U'~'}) {
        if (characters.find(other) == std::u32string::npos) {
            EXPECT_EQ(FT_Get_Char_Index(part, other), 0u) << "U+" << std::hex << static_cast<unsigned>(other);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(characters, subset, testing::ValuesIn(subset_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The offset and length of a table in a font file's directory.
struct table_entry {
    std::size_t record = 0; // where its directory entry is
    std::size_t offset = 0;
    std::size_t length = 0;
};

std::uint32_t big_endian(const std::string& file, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | static_cast<unsigned char>(file[at + static_cast<std::size_t>(i)]);
    return value;
}

void set_big_endian(std::string& file, std::size_t at, int bytes, std::uint32_t value)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        file[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
}

table_entry find_table(const std::string& file, const char* tag)
{
    for (std::uint32_t i = 0, n = big_endian(file, 4, 2); i < n; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (file.compare(record, 4, tag) == 0)
            return {record, big_endian(file, record + 8, 4), big_endian(file, record + 12, 4)};
    }
    ADD_FAILURE() << "no table " << tag;
    return {};
}

// DejaVu with its OS/2 table made over by `edit`.
std::string with_os2(const std::function<void(std::string& file, table_entry& os2)>& edit)
{
    std::string file = dejavu();
    table_entry os2 = find_table(file, "OS/2");
    edit(file, os2);
    set_big_endian(file, os2.record + 8, 4, static_cast<std::uint32_t>(os2.offset));
    set_big_endian(file, os2.record + 12, 4, static_cast<std::uint32_t>(os2.length));
    return file;
}

struct cap_height_case {
    const char* name;
    std::function<void(std::string& file, table_entry& os2)> edit;
    int from_os2; // 0: the top of 'H'
};

void PrintTo(const cap_height_case& c, std::ostream* out) { *out << c.name; }

class cap_height : public freetype, public testing::WithParamInterface<cap_height_case> {};

// OS/2 gives the cap height from its version 2 on; before that, or without
// OS/2, the top of 'H' does.
TEST_P(cap_height, comes_from_os2_or_else_from_the_letter_h)
{
    const cap_height_case& c = GetParam();
    render::truetype::face face;
    std::string error;
    ASSERT_TRUE(face.open(with_os2(c.edit), 0, error)) << error;
    FT_Face reference = open(dejavu());
    ASSERT_TRUE(reference);
    ASSERT_EQ(FT_Load_Char(reference, 'H', FT_LOAD_NO_SCALE), 0);
    const int top_of_h = static_cast<int>(reference->glyph->metrics.horiBearingY);
    EXPECT_GT(top_of_h, 1000);
    EXPECT_EQ(face.about().cap_height, c.from_os2 != 0 ? c.from_os2 : top_of_h);
}

const cap_height_case cap_height_cases[] = {
    {"os2_of_version_1", [](std::string& file, table_entry& os2) { set_big_endian(file, os2.offset, 2, 1); },
     0},
    {"no_os2", [](std::string& file, table_entry& os2) { file.replace(os2.record, 4, "OS/9"); }, 0},
    // Version 2 is ten bytes longer: the table, made over at the end of the
    // file, says 1234.
    {"os2_of_version_2",
     [](std::string& file, table_entry& os2) {
         std::string table = file.substr(os2.offset, os2.length);
         table.resize(96, '\0');
         set_big_endian(table, 0, 2, 2);
         set_big_endian(table, 88, 2, 1234);
         file.append((4 - file.size() % 4) % 4, '\0');
         os2.offset = file.size();
         os2.length = table.size();
         file += table;
     },
     1234},
};

INSTANTIATE_TEST_SUITE_P(faces, cap_height, testing::ValuesIn(cap_height_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct refusal_case {
    const char* name;
    std::string file;
    const char* reason;
};

std::string dejavu_with(const std::function<void(std::string&)>& edit)
{
    std::string file = dejavu();
    edit(file);
    return file;
}

// DejaVu as the only face of a font collection: a header before it, and its
// tables where the header moved them.
std::string collection()
{
    std::string file = dejavu();
    for (std::uint32_t i = 0, n = big_endian(file, 4, 2); i < n; ++i)
        set_big_endian(file, 12 + 16 * i + 8, 4, big_endian(file, 12 + 16 * i + 8, 4) + 16);
    return "ttcf" + std::string("\0\1\0\0\0\0\0\1\0\0\0\20", 12) + file;
}

// Fonts a PDF cannot embed as TrueType, and damaged ones, each with its
// reason.
TEST(truetype_face, refuses_fonts_it_cannot_embed)
{
    const refusal_case cases[] = {
        {"opentype_of_cff_outlines", "OTTO" + dejavu().substr(4), "is not a TrueType font"},
        {"bitmap_font", "STARTFONT 2.1\nFONT -misc-tiny\n", "is not a TrueType font"},
        {"empty_file", "", "is not a TrueType font"},
        {"no_outlines",
         dejavu_with([](std::string& f) { f.replace(find_table(f, "glyf").record, 4, "glyF"); }),
         "is not a TrueType font"},
        {"cut_short", dejavu().substr(0, 100000), "is damaged"},
        {"no_face_2_in_a_collection", collection(), "has no face 2"},
        // Every character map for the Macintosh's Roman letters only.
        {"no_unicode_map", dejavu_with([](std::string& f) {
             const table_entry cmap = find_table(f, "cmap");
             for (std::uint32_t i = 0, n = big_endian(f, cmap.offset + 2, 2); i < n; ++i) {
                 set_big_endian(f, cmap.offset + 4 + 8 * i, 2, 1);
                 set_big_endian(f, cmap.offset + 6 + 8 * i, 2, 0);
             }
         }),
         "has no Unicode character map"},
    };
    for (const auto& c : cases) {
        render::truetype::face face;
        std::string error;
        EXPECT_FALSE(face.open(c.file, c.name == std::string("no_face_2_in_a_collection") ? 2 : 0, error))
            << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
    // The face of a collection is found where the collection says.
    render::truetype::face face;
    std::string error;
    EXPECT_TRUE(face.open(collection(), 0, error)) << error;
    render::truetype::face plain;
    ASSERT_TRUE(plain.open(dejavu(), 0, error)) << error;
    EXPECT_EQ(face.glyph('H'), plain.glyph('H'));
    EXPECT_NE(face.glyph('H'), 0u);
}

} // namespace
