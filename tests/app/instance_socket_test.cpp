// The hand-over of URLs from a later start to the running instance, over a Unix socket in a
// temporary runtime folder.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/AppDelegate.h"
#include "app/InstanceSocket.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "support/testdata.h"

using app::InstanceListener;

namespace {

// The folder is made but the socket file is not: creating it at the path is left to the listener
// or to the test. Messages gather in received, in the order their handlers run.
struct Socket : ::testing::Test {
    std::string runtime;
    std::string path;
    std::vector<std::string> received;

    void SetUp() override
    {
        runtime = make_temp_folder();
        path = runtime + "/instance.socket";
    }
    void TearDown() override { remove_temp_folder(runtime); }
    // The handler captures the fixture, so a listener must not outlive it; the tests keep their
    // listeners as locals.
    InstanceListener::Handler recorder()
    {
        return [this](const std::string& text) { received.push_back(text); };
    }
    // The handler runs on the main run loop, after the listener's thread has posted it.
    void runMainLoopUntil(size_t count)
    {
        // Gives up quietly after 1000 rounds, at least two seconds of sleeping, so callers must
        // check received themselves. It returns as soon as the count is reached and does not wait
        // for further messages.
        for (int i = 0; i < 1000 && received.size() < count; ++i) {
            foundation::RunLoop::main().runUntilIdle();
            if (received.size() < count)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

}  // namespace

TEST_F(Socket, TheRuntimeFolderNamesThePath)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because the setenv() calls below may invalidate the pointer that getenv()
    // returned.
    const std::string keep = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(app::instanceSocketPath(), std::optional<std::string>(runtime + "/lumarex-fx.socket"));
    // A relative folder counts as none: the path is refused just as when the variable is unset.
    setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_FALSE(app::instanceSocketPath());
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(app::instanceSocketPath());
    if (saved)
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST_F(Socket, ALaterStartHandsItsLineToTheRunningOne)
{
    EXPECT_FALSE(app::sendToRunningInstance(path, "rirodudedarazi://auth")) << "nobody listens yet";
    InstanceListener listener;
    ASSERT_TRUE(listener.listen(path, recorder())) << listener.error();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask drops the file type bits, leaving read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the user may reach it";
    EXPECT_EQ(st.st_uid, getuid());

    EXPECT_TRUE(app::sendToRunningInstance(path, "rirodudedarazi://auth?oauth_token=a&oauth_verifier=b"));
    // An empty text is a message too: it is acknowledged and arrives as an empty string.
    EXPECT_TRUE(app::sendToRunningInstance(path, ""));
    // Both sends have already succeeded without the main loop running, so success means the
    // listener took the line, not that the handler has seen it.
    runMainLoopUntil(2);
    EXPECT_EQ(received, (std::vector<std::string>{"rirodudedarazi://auth?oauth_token=a&oauth_verifier=b", ""}));
}

TEST_F(Socket, LinesThatCannotBeOneMessageAreNotSent)
{
    InstanceListener listener;
    ASSERT_TRUE(listener.listen(path, recorder()));
    EXPECT_FALSE(app::sendToRunningInstance(path, "rirodudedarazi://a\nrirodudedarazi://b"));
    // The limit is inclusive: kMaxLine characters go through, one more is refused. The single
    // message counted below is the one of exactly that length.
    EXPECT_FALSE(app::sendToRunningInstance(path, std::string(InstanceListener::kMaxLine + 1, 'x')));
    EXPECT_TRUE(app::sendToRunningInstance(path, std::string(InstanceListener::kMaxLine, 'x')));
    runMainLoopUntil(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), InstanceListener::kMaxLine);
}

// A peer that sends too much, or nothing and goes, is dropped and the listener goes on.
TEST_F(Socket, AMisbehavingPeerIsDroppedAndTheNextOneHeard)
{
    // Set up before the listener starts, so that what it logs about the dropped peers is captured.
    foundation::SystemLog::Capture log;
    InstanceListener listener;
    ASSERT_TRUE(listener.listen(path, recorder()));
    // The first peer sends 10 bytes more than the limit and no line end; the second connects and
    // sends nothing.
    for (size_t size : {InstanceListener::kMaxLine + 10, size_t(0)}) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        std::string flood(size, 'y');
        if (!flood.empty()) {
            // The listener may close the connection while the flood is still being sent.
            // MSG_NOSIGNAL turns that into an error instead of a SIGPIPE, which would end the test
            // program.
            ASSERT_GT(send(fd, flood.data(), flood.size(), MSG_NOSIGNAL), 0);
        }
        // Ends only the sending side, so an answer could still be read.
        shutdown(fd, SHUT_WR);
        char answer[4];
        // Zero means the listener closed the connection, -1 an error such as a reset; either way
        // no answer came.
        EXPECT_LE(recv(fd, answer, sizeof answer, 0), 0) << "no acknowledgement";
        close(fd);
    }
    EXPECT_TRUE(app::sendToRunningInstance(path, "rirodudedarazi://auth"));
    runMainLoopUntil(1);
    EXPECT_EQ(received, (std::vector<std::string>{"rirodudedarazi://auth"}));
    // One line for each dropped peer.
    EXPECT_EQ(log.lines().size(), 2u);
}

// A second instance does not take the socket from the first; a socket left by an instance that
// ended abruptly is taken over; the socket goes with its listener.
TEST_F(Socket, OneListenerAtATimeAndNoneLeftBehind)
{
    {
        // Declared in an inner block so that both are destroyed before the socket file is looked
        // for.
        InstanceListener first, second;
        ASSERT_TRUE(first.listen(path, recorder()));
        EXPECT_FALSE(second.listen(path, recorder()));
        EXPECT_NE(second.error().find("another instance"), std::string::npos) << second.error();
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the socket was removed";

    // A bound socket file that nobody listens at any more.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // Binding creates the file and closing the descriptor does not remove it, which leaves what an
    // abruptly ended instance would.
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    ASSERT_EQ(access(path.c_str(), F_OK), 0);
    InstanceListener again;
    ASSERT_TRUE(again.listen(path, recorder())) << again.error();
    // A text of another scheme arrives as well: the socket passes lines on without judging their
    // scheme.
    EXPECT_TRUE(app::sendToRunningInstance(path, "fb1://x"));
    runMainLoopUntil(1);
    EXPECT_EQ(received.size(), 1u);
}
