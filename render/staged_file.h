// A file written under a temporary name beside its target and renamed into
// place on commit; removed again if it is never committed.
#pragma once

#include <cstdio>
#include <string>

namespace render {

class staged_file {
public:
    staged_file() = default;
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;
    staged_file(staged_file&& other) noexcept;
    staged_file& operator=(staged_file&&) = delete;
    ~staged_file();

    // Creates the temporary file in the directory of `target`. On failure
    // `error` reads "cannot write TARGET: reason".
    bool open(const std::string& target, std::string& error);

    std::FILE* stream() const { return stream_; }

    // Closes the stream and renames the file to its target.
    bool commit(std::string& error);

    // Closes and removes the temporary file, if any.
    void discard();

private:
    std::string target_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
};

} // namespace render
