// The built vedura-render program as a process: what only a real process shows.
#include "RenderFixture.h"

#include <csignal>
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
