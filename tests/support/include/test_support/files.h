// Files, directories and environment that tests set up around the program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace test_support {

// A directory of its own, removed with everything in it when it goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes an executable shell script and answers its path.
    std::string script(const std::string& name, const std::string& body) const;

private:
    std::string path_;
};

// Sets (or, with nullopt, unsets) an environment variable for its lifetime.
class scoped_env {
public:
    scoped_env(const char* name, std::optional<std::string> value);
    ~scoped_env();
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Makes `path` the current directory for its lifetime.
class scoped_cwd {
public:
    explicit scoped_cwd(const std::string& path);
    ~scoped_cwd();
    scoped_cwd(const scoped_cwd&) = delete;
    scoped_cwd& operator=(const scoped_cwd&) = delete;

private:
    std::string saved_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// A fontconfig setup of its own for programs whose clock a test stops: the
// system's fonts and settings, with a cache in a directory of the process's.
// A stopped clock earlier than the font directories makes fontconfig
// rewrite its cache, which must not touch the system's, where a program
// with the real time would find it stale in turn. Answers the value for
// FONTCONFIG_FILE.
const std::string& fontconfig_for_a_stopped_clock();

// The names in a directory, sorted, hidden ones included.
std::vector<std::string> directory_entries(const std::string& path);

} // namespace test_support
