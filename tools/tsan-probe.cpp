// Deliberate races for tools/tsan-run.sh, built in the ThreadSanitizer build only: each
// mode has two threads of this program touch one object with nothing ordering them, the
// way a mistake in the suite's own code would. The script runs every mode with the
// suppressions the tests get and fails when one of them goes unreported: a suppression
// meant for what Qt or glib does inside itself must not hide these.
//
// The threads take turns through a relaxed flag, which orders nothing for the sanitizer
// but keeps the unlocked object from being really changed by both at once (the program
// does not crash on what it shows).
//
// usage: tsan-probe bytearray|list|close

#include <QByteArray>
#include <QList>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// `first` runs in a thread of its own, `second` in this one once `first` is through.
void inTurn(const std::function<void()> &first, const std::function<void()> &second)
{
    std::atomic<bool> done {false};
    std::thread t([&] {
        first();
        done.store(true, std::memory_order_relaxed);
    });
    while (!done.load(std::memory_order_relaxed))
        std::this_thread::yield();
    second();
    t.join();
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "bytearray") == 0) {
        // Bytes appended to one array from two threads without a lock: the copies are
        // made inside Qt's core library.
        QByteArray shared;
        inTurn([&] { shared.append(QByteArray(64, 'a')); }, [&] { shared.append(QByteArray(4096, 'b')); });
        return shared.size() == 64 + 4096 ? 0 : 1;
    }
    if (std::strcmp(mode, "list") == 0) {
        // One list grown from two threads without a lock.
        QList<int> shared;
        inTurn([&] {
            for (int i = 0; i < 8; ++i)
                shared.append(i);
        }, [&] {
            for (int i = 0; i < 1000; ++i)
                shared.append(i);
        });
        return shared.size() == 1008 ? 0 : 1;
    }
    if (std::strcmp(mode, "close") == 0) {
        // A descriptor read in one thread and closed in another without ordering.
        const int fd = ::open("/dev/zero", O_RDONLY);
        if (fd < 0)
            return 1;
        char byte = 0;
        inTurn([&] { (void)!::read(fd, &byte, 1); }, [&] { ::close(fd); });
        return 0;
    }
    std::fprintf(stderr, "usage: %s bytearray|list|close\n", argv[0]);
    return 2;
}
