// End to end: tessavoor-tool netserve --echo as the server and the Python
// test peer as a client on 127.0.0.1, passing guaranteed messages over a
// line that drops a share of the datagrams both ways.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <thread>

#include "game_folder.h"
#include "temp_dir.h"

namespace {

// The tool's standard output goes to a file that the test reads while it runs.
struct NetserveProcess {
    pid_t pid = -1;

    bool Start(const std::string& arguments) {
        pid = fork();
        if (pid == 0) {
            const int out = open("netserve.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open("netserve.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            const std::string command = std::string("exec ") + TV_TOOL_PATH + " netserve " + arguments;
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid > 0;
    }
    // The port of the "ready PORT" line, or 0 when the tool ended or the deadline passed first.
    int WaitReady(int seconds) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::istringstream lines(tv::ReadWholeFile("netserve.out"));
            std::string line;
            while (std::getline(lines, line)) {
                if (line.rfind("ready ", 0) == 0) {
                    return std::atoi(line.c_str() + 6);
                }
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    // Ends it with SIGTERM; its exit status (-1 when it did not exit normally).
    int Stop() {
        if (pid <= 0) {
            return -1;
        }
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~NetserveProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::string Netserve_RunPeer(const std::string& arguments, int* status) {
    const std::string command =
        std::string("python3 ") + TV_SOURCE_DIR + "/tests/net/peer.py " + arguments + " 2>peer.err";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        out += buffer;
    }
    const int result = pipe != nullptr ? pclose(pipe) : -1;
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

int Netserve_CountLines(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        count += line.rfind(prefix, 0) == 0;
    }
    return count;
}

}  // namespace

// 1,000 guaranteed messages with 30 % of the datagrams lost each way: the
// server delivers each once (one line each) and the echoes come back to the
// peer once and in order.
TEST(NetserveTest, EchoesGuaranteedMessagesOverALossyLine) {
    tv::PrivateWorkingFolder folder;
    tv::ProvideWeaponsArchive(".");
    NetserveProcess server;
    ASSERT_TRUE(server.Start("--port 0 --echo --resend 5"));
    const int port = server.WaitReady(120);
    ASSERT_GT(port, 0) << tv::ReadWholeFile("netserve.err");

    int peerStatus = -1;
    const std::string peer = Netserve_RunPeer(
        "echo --port " + std::to_string(port) + " --count 1000 --loss 30 --seed 7 --resend 20 --timeout 300",
        &peerStatus);
    EXPECT_EQ(peerStatus, 0) << peer << tv::ReadWholeFile("peer.err");
    EXPECT_NE(peer.find("connected 1\n"), std::string::npos) << peer;
    EXPECT_NE(peer.find("echoed 1000\n"), std::string::npos) << peer;

    EXPECT_EQ(server.Stop(), 0) << tv::ReadWholeFile("netserve.err");
    const std::string out = tv::ReadWholeFile("netserve.out");
    EXPECT_EQ(Netserve_CountLines(out, "guaranteed 1 280 CHAT 1 -1"), 1000);
    EXPECT_EQ(Netserve_CountLines(out, "out [all "), 1);
    EXPECT_EQ(Netserve_CountLines(out, "refused [info 0][loadqueue 0][ahead 0][held 0][misaddressed 0][payload 0]"),
              1)
        << out.substr(out.size() > 400 ? out.size() - 400 : 0);
}
