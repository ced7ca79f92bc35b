#pragma once

#include <filesystem>
#include <string>

namespace vedura::render
{

/** A file written beside its destination under a hidden temporary name
    (".NAME.partial-PID-N") and moved into place by commit(); if it is never
    committed, the destructor removes it.

    The temporary file is created exclusively and never through a link: a name
    that is already taken (a stale file, a planted symbolic link) is left alone
    and the next name is tried. Throws RenderFailure when it cannot be created. */
class PendingFile
{
public:
    explicit PendingFile (std::filesystem::path destination);
    ~PendingFile();

    PendingFile (const PendingFile&) = delete;
    PendingFile& operator= (const PendingFile&) = delete;

    const std::filesystem::path& path() const noexcept { return temporary; }
    const std::filesystem::path& destination() const noexcept { return target; }
    /** Open for writing until close() or commit(). */
    int fileDescriptor() const noexcept { return descriptor; }

    /** Writes all of the bytes or throws RenderFailure. */
    void writeBytes (const void* data, size_t size);

    /** Closes the temporary file, reporting what only closing reveals. */
    void close();

    /** Closes the file and moves it into place. Without `replaceExisting` an
        existing destination is kept (UsageError), even one that appeared during
        the render. */
    void commit (bool replaceExisting);

private:
    std::filesystem::path target;
    std::filesystem::path temporary;
    int descriptor = -1;
    bool committed = false;
};

/** Text written to a pending file in large pieces. */
class BufferedText
{
public:
    explicit BufferedText (PendingFile& destination) : file (destination) {}

    void append (const std::string& text);
    void flush();

private:
    PendingFile& file;
    std::string buffer;
};

} // namespace vedura::render
