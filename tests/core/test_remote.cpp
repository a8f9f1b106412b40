// REMOTE: against a small HTTP server that the test runs on 127.0.0.1.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/file.h"
#include "core/filedevice.h"
#include "engine_test.h"

namespace {

// Serves /f.bin (16388 known bytes), /short (announces 1000 bytes, sends 10),
// /to-file (a redirect to a file: URL) and 404 for anything else. It ends
// itself after two minutes whatever happens to the test.
const char* kServer = R"PY(
import http.server, os, socket, sys, threading
data = bytes(range(256)) * 64 + b'tail'
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'
    def log_message(self, *a): pass
    def do_GET(self):
        if self.path == '/f.bin':
            self.send_response(200)
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        elif self.path == '/short':
            self.send_response(200)
            self.send_header('Content-Length', '1000')
            self.end_headers()
            self.wfile.write(b'x' * 10)
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        elif self.path == '/to-file':
            self.send_response(302)
            self.send_header('Location', 'file:///etc/hostname')
            self.end_headers()
        else:
            self.send_error(404)
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
print(server.server_address[1], flush=True)
threading.Timer(120, lambda: os._exit(0)).start()
server.serve_forever()
)PY";

// Rebuilds the bytes the server sends for /f.bin, so a test can compare without fetching twice: 64
// runs of 0 to 255 and then "tail", 64 * 256 + 4 = 16388 bytes. It must change together with
// `data` in the script.
std::string ExpectedBody() {
    std::string bytes;
    for (int i = 0; i < 64; i++) {
        for (int b = 0; b < 256; b++) {
            bytes += static_cast<char>(b);
        }
    }
    return bytes + "tail";
}

// Gives a test its own server process and the port it listens on. The server binds port 0, so the
// system picks a free one and the number has to come back from the child through a pipe.
class RemoteTest : public EngineTest {
protected:
    pid_t server = -1;
    int port = 0;
    void SetUp() override {
        EngineTest::SetUp();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server = fork();
        ASSERT_GE(server, 0);
        if (server == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            execlp("python3", "python3", "-c", kServer, static_cast<char*>(nullptr));
            // Reached when execlp fails. _exit skips the exit handlers copied from the parent, and
            // the closing pipe makes the parent's fscanf fail instead of wait.
            _exit(127);
        }
        // The parent has to drop its own write end. While it stayed open, a server that died early
        // would give no end of file and the read below would block.
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        // Waits for the printed port. The server object is bound and listening before it prints,
        // so a request made after this line finds it ready.
        ASSERT_EQ(std::fscanf(out, "%d", &port), 1) << "the test server did not start";
        std::fclose(out);
        FileRemote_SetLimits(5000, 20000, 1 << 20);
    }
    void TearDown() override {
        // The pid is still -1 when the pipe or the fork failed, and kill with -1 would signal
        // every process this user may signal.
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        // The switch and the limits outlive a test, and a failed assertion can leave a test before
        // its own restoring lines, so they are put back here.
        FileRemote_SetEnabled(1);
        FileRemote_SetLimits(5000, 30000, 64u * 1024u * 1024u);
        EngineTest::TearDown();
    }
    std::string Url(const char* path) { return "REMOTE:http://127.0.0.1:" + std::to_string(port) + path; }
};

TEST_F(RemoteTest, LoadsByteIdentical) {
    size_t size = 0;
    void* data = File_Load(Url("/f.bin").c_str(), &size);
    ASSERT_NE(data, nullptr);
    std::string expected = ExpectedBody();
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::memcmp(data, expected.data(), size), 0);
    File_Free(data);
}

TEST_F(RemoteTest, HandleReadsSeeksAndShortReads) {
    FileHandle* handle = File_Open("r", Url("/f.bin").c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(File_GetSize(handle), 16388);
    // Four bytes back from the end is offset 16384, where "tail" starts. Reading exactly up to the
    // end sets the end-of-file state but no error.
    File_Seek(handle, -4, 2);
    char tail[8];
    EXPECT_EQ(File_Read(handle, tail, 4), 4u);
    EXPECT_EQ(std::string(tail, 4), "tail");
    EXPECT_EQ(File_GetError(handle), 0);
    EXPECT_EQ(File_Eof(handle), 1);
    File_Seek(handle, 16380, 0);
    // 16380 + 8 = 16388, so this read takes the last bytes in full and the next one gets none.
    EXPECT_EQ(File_Read(handle, tail, 8), 8u);
    EXPECT_EQ(File_Read(handle, tail, 8), 0u);
    EXPECT_EQ(File_GetError(handle), 1);  // fewer bytes than asked
    EXPECT_FATAL(File_Write(handle, "x", 1), "UNABLE TO WRITE TO FILE");
    File_Close(handle);
}

TEST_F(RemoteTest, FailuresAreCleanNulls) {
    const char* paths[] = {"/short", "/missing", "/to-file"};
    for (const char* path : paths) {
        size_t size = 5;
        EXPECT_EQ(File_Load(Url(path).c_str(), &size), nullptr) << path;
        EXPECT_EQ(File_Exists(Url(path).c_str()), 0) << path;
    }
    // Only http and https are fetched.
    EXPECT_EQ(File_Open("r", "REMOTE:file:///etc/hostname"), nullptr);
    EXPECT_EQ(File_Open("r", "REMOTE:ftp://127.0.0.1/x"), nullptr);
    // A body past the size cap fails.
    FileRemote_SetLimits(5000, 20000, 1000);
    // The body has 16388 bytes against a cap of 1000.
    EXPECT_EQ(File_Open("r", Url("/f.bin").c_str()), nullptr);
    FileRemote_SetLimits(5000, 20000, 1 << 20);
    // Switched off, the device opens nothing.
    FileRemote_SetEnabled(0);
    EXPECT_EQ(File_Open("r", Url("/f.bin").c_str()), nullptr);
    FileRemote_SetEnabled(1);
    // Shows that the null above came from the switch and not from a server that had stopped
    // answering.
    EXPECT_NE(File_Exists(Url("/f.bin").c_str()), 0);
}

TEST_F(RemoteTest, SwitchedOffDeviceDoesNotInstall) {
    File_Quit();
    // Set between quit and init, because the switch has to be off at the moment File_Init installs
    // the devices.
    FileRemote_SetEnabled(0);
    File_Init();
    int device = 0;
    EXPECT_EQ(File_GetDevice("REMOTE:http://127.0.0.1/", &device), 0);
    EXPECT_EQ(File_GetDevice("RAM:x", &device), 1);
    EXPECT_EQ(device, 3);  // RAM: keeps its number
    EXPECT_EQ(File_Open("r", Url("/f.bin").c_str()), nullptr);
}

}  // namespace
