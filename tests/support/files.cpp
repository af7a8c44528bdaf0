/*
 * Gives tests their own directories, files, environment variables and current directory. The
 * classes make their change in the constructor and undo it in the destructor, so nested ones
 * unwind in reverse order. The undoing of directories passes over errors, since a destructor must
 * not throw.
 */
#include "test_support/files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/stat.h>

namespace test_support {

temp_dir::temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tallora-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
}

temp_dir::~temp_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string temp_dir::script(const std::string& name, const std::string& body) const
{
    const std::string file = *this / name;
    // The unnamed stream is flushed and closed at the end of this statement, before the script can
    // be run.
    std::ofstream(file) << "#!/bin/sh\n" << body;
    chmod(file.c_str(), 0755);
    return file;
}

scoped_env::scoped_env(const char* name, std::optional<std::string> value) : name_(name)
{
    // Copied at once, because setenv may invalidate the pointer. An empty saved_ means the
    // variable was not set, which differs from set to nothing.
    if (const char* old = std::getenv(name))
        saved_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

scoped_env::~scoped_env()
{
    if (saved_)
        setenv(name_.c_str(), saved_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

scoped_cwd::scoped_cwd(const std::string& path) : saved_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path);
}

scoped_cwd::~scoped_cwd()
{
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> directory_entries(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

const std::string& fontconfig_for_a_stopped_clock()
{
    // Made once per process and before the file's path, which is built from it; the directory goes
    // when the process exits normally.
    static const temp_dir dir;
    static const std::string file = [] {
        const std::string path = dir / "fonts.conf";
        write_file(
            path,
            "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + (dir / "cache") +
                "</cachedir><include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include></fontconfig>\n");
        return path;
    }();
    return file;
}

} // namespace test_support
