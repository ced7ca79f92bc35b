// The built vedura-render program as a process: what only a real process shows.
#include "RenderFixture.h"

#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

TEST_F (RenderFixture, AnInterruptedProcessLeavesNoFileBehind)
{
    // Long enough at 32x oversampling to be caught in the middle of its render.
    const auto input = writeAudio ("long.wav", sineBurst (48000 * 20, 100.0, 0.5f));
    const auto output = path ("out.wav");

    int messages[2];
    ASSERT_EQ (::pipe (messages), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::dup2 (messages[1], STDERR_FILENO);
        ::close (messages[0]);
        ::execl (VEDURA_RENDER_TOOL, "vedura-render", input.c_str(), output.c_str(), "--quality", "render", "--quiet",
                 (char*) nullptr);
        ::_exit (127);
    }
    ::close (messages[1]);

    // Interrupt it once its output exists under the temporary name.
    int status = 0;
    bool exitedEarly = false;
    for (;;)
    {
        const auto names = folderContents();
        if (std::any_of (names.begin(), names.end(), [] (const std::string& name) { return name.rfind (".out.wav.partial", 0) == 0; }))
            break;
        if (::waitpid (child, &status, WNOHANG) == child)
        {
            exitedEarly = true;
            break;
        }
        ::usleep (2000);
    }
    ASSERT_FALSE (exitedEarly) << "the render ended before it could be interrupted";
    ::kill (child, SIGINT);
    ASSERT_EQ (::waitpid (child, &status, 0), child);

    std::string error;
    char chunk[256];
    for (ssize_t n; (n = ::read (messages[0], chunk, sizeof (chunk))) > 0;)
        error.append (chunk, (size_t) n);
    ::close (messages[0]);

    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 1);
    EXPECT_EQ (error, "vedura-render: interrupted; nothing was written\n");
    EXPECT_EQ (folderContents(), std::vector<std::string> { "long.wav" });
}

TEST_F (RenderFixture, TheTemporaryOutputIsNeverOpenedThroughALinkOrAStaleFile)
{
    const auto input = writeAudio ("in.wav", impulseAt (4800, 100));
    const auto output = path ("out.wav");
    folder.getChildFile ("victim.txt").replaceWithText ("victim");

    // The child waits until the names it will try first are taken.
    int go[2];
    ASSERT_EQ (::pipe (go), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::close (go[1]);
        char byte = 0;
        if (::read (go[0], &byte, 1) != 1)
            ::_exit (126);
        ::execl (VEDURA_RENDER_TOOL, "vedura-render", input.c_str(), output.c_str(), "--quality", "studio", "--quiet", (char*) nullptr);
        ::_exit (127);
    }
    ::close (go[0]);

    const auto temporary = [&] (int n) { return ".out.wav.partial-" + std::to_string (child) + "-" + std::to_string (n); };
    ASSERT_EQ (::symlink (path ("victim.txt").c_str(), path (temporary (1)).c_str()), 0);
    folder.getChildFile (temporary (2)).replaceWithText ("stale");
    ASSERT_EQ (::write (go[1], "x", 1), 1);
    ::close (go[1]);

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);

    // The output is a file of its own; what was planted is untouched.
    EXPECT_FALSE (std::filesystem::is_symlink (output));
    EXPECT_EQ (readAudio (output).numSamples(), 4800);
    EXPECT_EQ (folder.getChildFile ("victim.txt").loadFileAsString(), "victim");
    EXPECT_TRUE (std::filesystem::is_symlink (path (temporary (1))));
    EXPECT_EQ (folder.getChildFile (temporary (2)).loadFileAsString(), "stale");
}

namespace
{
/** Runs the built program with these arguments; returns its exit status and all it wrote to stderr. */
ToolRun runProgram (const std::vector<std::string>& arguments)
{
    int messages[2];
    ToolRun result;
    if (::pipe (messages) != 0)
        return result;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::dup2 (messages[1], STDERR_FILENO);
        ::close (messages[0]);
        std::vector<char*> argv { const_cast<char*> ("vedura-render") };
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);
        ::execv (VEDURA_RENDER_TOOL, argv.data());
        ::_exit (127);
    }
    ::close (messages[1]);
    char chunk[256];
    for (ssize_t n; (n = ::read (messages[0], chunk, sizeof (chunk))) > 0;)
        result.err.append (chunk, (size_t) n);
    ::close (messages[0]);
    int status = 0;
    if (child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    return result;
}
} // namespace

TEST_F (RenderFixture, EveryRefusalIsOneLineOfTheToolsOwnAndDecodersPrintNothing)
{
    // MPEG frames cut short, as a broken download leaves them: its decoder
    // complains about the stream size on stderr while libsndfile opens it.
    const auto mp3 = fileBytes (writeWithLibsndfile ("whole.mp3", sineBurst (20000, 440.0, 0.5f), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    ASSERT_GT (mp3.size(), 1000u);
    folder.getChildFile ("folder.wav").createDirectory();

    struct Case
    {
        const char* name;
        std::string bytes; // none: "missing.wav" and "folder.wav" are not files
        int exitCode;
        std::string before, after; // the message: before and after the file's path
    };
    const Case cases[] = {
        // Two bytes of an MPEG frame sync: libsndfile's MPEG probe reads further and its decoder prints three notes.
        { "sync.wav", std::string ("\xff\xff", 2) + std::string (100, '\0'), 1, "INPUT ",
          ": cannot read it as audio (not audio in a format the tool reads)" },
        { "cut-mp3.wav", mp3.substr (0, mp3.size() / 2), 1, "INPUT ", " is MPEG audio, which the tool does not read" },
        { "text.wav", "not audio at all\n", 1, "INPUT ", ": cannot read it as audio (" },
        // Found while the command line is read.
        { "missing.wav", "", 2, "INPUT: no such file: ", "" },
        { "folder.wav", "", 2, "INPUT: ", " is a folder, not a file" },
    };
    std::vector<std::string> filesWithBytes;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = ! c.bytes.empty() ? writeBytes (c.name, c.bytes) : path (c.name);
        if (! c.bytes.empty())
            filesWithBytes.push_back (input);
        const auto result = runProgram ({ input, path ("out.wav"), "--quality", "studio", "--quiet" });
        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_EQ (result.err.rfind ("vedura-render: " + c.before + input + c.after, 0), 0u) << result.err;
        EXPECT_EQ (lineCount (result.err), 1u) << result.err;
    }

    // Several files opened side by side: still one line per file, nothing else.
    auto batch = std::vector<std::string> { "-o", path ("out"), "--jobs", "2", "--quality", "studio", "--quiet" };
    batch.insert (batch.end(), filesWithBytes.begin(), filesWithBytes.end());
    const auto result = runProgram (batch);
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ (lineCount (result.err), filesWithBytes.size()) << result.err;
    EXPECT_EQ (result.err.find ("Note:"), std::string::npos) << result.err;
    EXPECT_EQ (result.err.find ("Warning:"), std::string::npos) << result.err;
}
