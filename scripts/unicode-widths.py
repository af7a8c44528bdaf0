#!/usr/bin/env python3
"""Writes io/width_tables.h, the ranges of characters that a terminal shows
in two columns and of those the screen shows as "?", from the Unicode
Character Database in Debian's unicode-data package:

    apt-get install unicode-data
    scripts/unicode-widths.py | clang-format --assume-filename=io/width_tables.h > io/width_tables.h

Two columns: East Asian Width W or F, and emoji with emoji presentation,
except the regional indicators, which terminals show in one column each (a
pair, a flag, takes two).

Shown as "?": what takes no column of its own or changes how the text
around it shows: controls (Cc), format characters (Cf: bidi controls,
zero-width spaces and joiners), combining marks (Mn, Me, variation
selectors among them), line and paragraph separators, default-ignorable
characters, the Hangul vowels and final consonants that join the syllable
before them, private use, noncharacters, and the unassigned planes past 3,
whose width no terminal knows.
"""

import re
import sys

UCD = "/usr/share/unicode/"


def code_points(field):
    first, _, last = field.partition("..")
    return range(int(first, 16), int(last or first, 16) + 1)


def read(path, wanted):
    """The code points of `path` whose value is in `wanted`, with those the
    file leaves out taking the value of its "@missing" lines."""
    listed = {}
    missing = []
    for line in open(UCD + path, encoding="utf-8"):
        default = re.match(r"#\s*@missing:\s*([0-9A-F.]+)\s*;\s*(\w+)", line)
        if default:
            missing.append((code_points(default.group(1)), default.group(2)))
        line = line.split("#")[0].strip()
        if not line:
            continue
        fields = [f.strip() for f in line.split(";")]
        for p in code_points(fields[0]):
            listed.setdefault(p, set()).add(fields[1])
    points = {p for p, values in listed.items() if values & wanted}
    for span, value in missing:
        if value in wanted:
            points.update(p for p in span if p not in listed)
    return points


def version():
    for line in open(UCD + "ReadMe.txt", encoding="utf-8"):
        found = re.search(r"Version (\d+\.\d+\.\d+)", line)
        if found:
            return found.group(1)
    for line in open(UCD + "extracted/DerivedGeneralCategory.txt", encoding="utf-8"):
        found = re.search(r"DerivedGeneralCategory-(\d+\.\d+\.\d+)", line)
        if found:
            return found.group(1)
    return "unknown"


def ranges(points):
    out = []
    for p in sorted(points):
        if out and out[-1][1] == p - 1:
            out[-1][1] = p
        else:
            out.append([p, p])
    return out


def table(name, points):
    rows = ["    {0x%04X, 0x%04X}," % (a, b) for a, b in ranges(points)]
    return "constexpr code_range %s[] = {\n%s\n};\n" % (name, "\n".join(rows))


category = "extracted/DerivedGeneralCategory.txt"
unassigned = read(category, {"Cn"})
hidden = (read(category, {"Cc", "Cf", "Mn", "Me", "Zl", "Zp", "Co", "Cs"})
          | read("PropList.txt", {"Noncharacter_Code_Point"})
          | read("DerivedCoreProperties.txt", {"Default_Ignorable_Code_Point"})
          | read("HangulSyllableType.txt", {"V", "T"})
          | {p for p in unassigned if p >= 0x40000})
regional_indicators = set(range(0x1F1E6, 0x1F1FF + 1))
wide = ((read("EastAsianWidth.txt", {"W", "F"})
         | read("emoji/emoji-data.txt", {"Emoji_Presentation"}))
        - regional_indicators - hidden)

sys.stdout.write(f"""// Made by scripts/unicode-widths.py from Unicode {version()}; not edited by hand.
// Sorted, disjoint, inclusive ranges of code points.
#pragma once

namespace io {{

struct code_range {{
    char32_t first;
    char32_t last;
}};

// Characters a terminal shows in two columns.
{table("wide_ranges", wide)}
// Characters the screen shows as "?".
{table("hidden_ranges", hidden)}
}} // namespace io
""")
