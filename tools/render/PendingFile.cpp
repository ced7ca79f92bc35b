/*
 * Creates a temporary file beside each destination, writes to it through its raw descriptor and
 * moves it into place only in commit(); until then the destructor closes the descriptor and
 * deletes the temporary. Candidate names join the target's file name, the process id and a
 * process-wide counter, so no name repeats within a process and processes differ by pid. commit()
 * closes the file first, so errors that only closing reports end as RenderFailure before anything
 * is moved. BufferedText gathers text in memory and passes it to writeBytes once 64 KiB have built
 * up, and the rest when flush() is called.
 */
#include "PendingFile.h"

#include "RenderErrors.h"
#include "Paths.h"

#include <atomic>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#ifdef _WIN32
 #include <io.h>
 #include <process.h>
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <unistd.h>
#endif

namespace vedura::render
{
namespace fs = std::filesystem;

namespace
{
std::string errnoText (int error)
{
    return std::error_code (error, std::generic_category()).message();
}

fs::path temporaryNameFor (const fs::path& target)
{
    // Atomic and shared by every PendingFile in the process, so concurrent constructors never draw
    // the same number: "out.wav" in process 4242 gets ".out.wav.partial-4242-1", then "-2" on the
    // next try.
    static std::atomic<int> counter { 0 };
    return target.parent_path()
           / toPath ("." + toText (target.filename()) + ".partial-" + std::to_string (::getpid()) + "-" + std::to_string (++counter));
}
} // namespace

PendingFile::PendingFile (fs::path destination) : target (std::move (destination))
{
    // A candidate already taken by a file or link is skipped; after 100 taken names the
    // constructor gives up.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto candidate = temporaryNameFor (target);
       #ifdef _WIN32
        // Created only if no file or link has the name; binary, so no byte is translated.
        const auto handle = ::CreateFileW (candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
        {
            const auto error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            throw RenderFailure ("cannot write " + toText (target) + ": " + std::system_category().message ((int) error));
        }
        // The descriptor takes over the handle, so close() later closes both; only when this fails
        // is the handle closed here and the empty file removed, because no member records it yet.
        descriptor = ::_open_osfhandle ((intptr_t) handle, _O_WRONLY | _O_BINARY);
        if (descriptor < 0)
        {
            ::CloseHandle (handle);
            std::error_code ignored;
            fs::remove (candidate, ignored);
            throw RenderFailure ("cannot write " + toText (target) + ": " + errnoText (errno));
        }
        temporary = std::move (candidate);
        return;
       #else
        // O_CREAT | O_EXCL fails with EEXIST when anything, a symbolic link included, already has
        // the name, which moves on to the next candidate; any other error ends the constructor.
        descriptor = ::open (candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            temporary = std::move (candidate);
            return;
        }
        if (errno != EEXIST)
            throw RenderFailure ("cannot write " + toText (target) + ": " + errnoText (errno));
       #endif
    }
    throw RenderFailure ("cannot write " + toText (target) + ": no free temporary name beside it");
}

PendingFile::~PendingFile()
{
    // Still open only if close() or commit() never ran; the result of closing is ignored, since
    // the file is dropped anyway.
    if (descriptor >= 0)
        ::close (descriptor);
    std::error_code ignored;
    // A constructed PendingFile always has a temporary name, so this removes the partial file
    // whenever commit() did not complete.
    if (! committed)
        fs::remove (temporary, ignored);
}

void PendingFile::writeBytes (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        // write may take fewer bytes than asked, so the loop moves on by the count written; a zero
        // return sets no errno and is reported as ENOSPC.
        const auto written = ::write (descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw RenderFailure ("cannot write " + toText (target) + ": " + errnoText (written < 0 ? errno : ENOSPC));
        bytes += written;
        size -= (size_t) written;
    }
}

void PendingFile::close()
{
    if (descriptor < 0)
        return;
    const int result = ::close (descriptor);
    // Marked closed before the result is checked, so a failed close is never retried by the
    // destructor on a descriptor number that may already belong to another file.
    descriptor = -1;
    if (result != 0)
        throw RenderFailure ("cannot write " + toText (target) + ": " + errnoText (errno));
}

void PendingFile::commit (bool replaceExisting)
{
    close();
    std::error_code error;
    if (replaceExisting)
    {
        // rename replaces a file already at the destination.
        fs::rename (temporary, target, error);
    }
    else
    {
        // A hard link fails when the destination has appeared in the meantime,
        // so a file is never replaced without --overwrite.
        fs::create_hard_link (temporary, target, error);
        if (error == std::errc::file_exists)
            throw UsageError (toText (target) + " exists (use --overwrite to replace it)");
        if (error)
        {
            // File systems without hard links.
            error.clear();
            // symlink_status also counts a dangling link at the destination as existing.
            if (fs::exists (fs::symlink_status (target)))
                throw UsageError (toText (target) + " exists (use --overwrite to replace it)");
            fs::rename (temporary, target, error);
        }
        else
        {
            std::error_code ignored;
            // After a successful link both names refer to the same file, so removing the temporary
            // leaves only the destination.
            fs::remove (temporary, ignored);
        }
    }
    if (error)
        throw RenderFailure ("cannot write " + toText (target) + ": " + error.message());
    // Set only after every step succeeded, so any throw above leaves the destructor to remove the
    // temporary.
    committed = true;
}

void BufferedText::append (const std::string& text)
{
    buffer += text;
    // Small appends accumulate until 65536 bytes, so each write call gets at least that much.
    if (buffer.size() >= 65536)
        flush();
}

void BufferedText::flush()
{
    file.writeBytes (buffer.data(), buffer.size());
    buffer.clear();
}

} // namespace vedura::render
