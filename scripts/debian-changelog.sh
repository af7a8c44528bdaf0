#!/bin/sh
# Writes CHANGELOG.md as a Debian changelog on standard output: an entry for
# each "## VERSION - YYYY-MM-DD" section, whose "- " items become "  * "
# items. Sections without a version and date (Unreleased) are left out.
# usage: debian-changelog.sh CHANGELOG.md PACKAGE "NAME <EMAIL>"
set -eu
[ $# -eq 3 ] || { echo "usage: $0 CHANGELOG.md PACKAGE 'NAME <EMAIL>'" >&2; exit 2; }
LC_ALL=C awk -v package="$2" -v maintainer="$3" '
function finish() {
    if (version == "")
        return
    if (items == 0) {
        print "debian-changelog: version " version " has no items" > "/dev/stderr"
        failed = 1
        exit 1
    }
    command = "date -u -R -d " date
    if ((command | getline stamp) <= 0) {
        print "debian-changelog: bad date " date > "/dev/stderr"
        failed = 1
        exit 1
    }
    close(command)
    printf "\n -- %s  %s\n", maintainer, stamp
    version = ""
}
/^## / {
    finish()
    if (match($0, /^## [0-9][0-9A-Za-z.+~]* - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/)) {
        version = $2
        date = $4
        items = 0
        printf "%s%s (%s) unstable; urgency=medium\n\n", (entries++ ? "\n" : ""), package, version
    }
    next
}
version == "" || /^[ \t]*$/ { next }
{ gsub(/`/, "") }
/^- / { sub(/^- /, "  * "); items++; print; next }
/^  [^ ]/ && items > 0 { print "  " $0; next }
{
    print "debian-changelog: line " NR " is neither an item nor its continuation: " $0 > "/dev/stderr"
    failed = 1
    exit 1
}
END {
    if (failed)
        exit 1
    finish()
    if (entries == 0) {
        print "debian-changelog: no \"## VERSION - YYYY-MM-DD\" section" > "/dev/stderr"
        exit 1
    }
}
' "$1"
