#include "ecs/SaveFile.h"
#include "ecs/SaveSystem.h"

#include "tests/support/TempDir.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorlan::gameplay {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::size_t threadCount() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// The names of the files moved into `folder` (the final renames of atomic writes), in the order
// the kernel saw them.
class RenameWatch {
public:
    explicit RenameWatch(const fs::path& folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    }
    ~RenameWatch() { ::close(fd_); }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                out.emplace_back(event->len ? event->name : "");
                p += sizeof(inotify_event) + event->len;
            }
        }
        return out;
    }

private:
    int fd_ = -1;
};

TEST(SaveWriter, QueuedWritesLandInOrder) {
    TempDir dir;
    RenameWatch watch(dir.path());
    std::vector<std::string> expected;
    {
        SaveSystem saves;
        for (int i = 0; i < 10; ++i) {
            const std::string name = "slot" + std::to_string(i) + ".qlsave";
            saves.queueWrite({dir / name, "{\"n\":" + std::to_string(i) + "}", i % 2 == 0});
            saves.queueWrite({dir / (name + ".meta"), "{}", false});
            expected.push_back(name);
            expected.push_back(name + ".meta");
        }
        saves.waitForWrites();
        EXPECT_FALSE(saves.isWriting());
        // Everything is on disk once the wait returns.
        EXPECT_EQ(watch.names(), expected);
        EXPECT_EQ(saves.lastMessage(), "");
    }
    std::string text;
    ASSERT_TRUE(readSaveFile(dir / "slot4.qlsave", text));
    EXPECT_EQ(text, "{\"n\":4}");
}

TEST(SaveWriter, TwoSavesOfOneSlotLeaveTheLater) {
    TempDir dir;
    SaveSystem saves;
    for (int i = 0; i < 10; ++i) {
        saves.queueWrite({dir / "mismo.qlsave", std::to_string(i), true});
    }
    saves.waitForWrites();
    std::string text;
    ASSERT_TRUE(readSaveFile(dir / "mismo.qlsave", text));
    EXPECT_EQ(text, "9");
}

TEST(SaveWriter, DestructionWritesEverythingStillQueued) {
    TempDir dir;
    {
        SaveSystem saves;
        for (int i = 0; i < 5; ++i) {
            saves.queueWrite({dir / ("s" + std::to_string(i)), std::string(100000, 'a' + i), true});
        }
    }
    for (int i = 0; i < 5; ++i) {
        std::string text;
        ASSERT_TRUE(readSaveFile(dir / ("s" + std::to_string(i)), text)) << i;
        EXPECT_EQ(text, std::string(100000, 'a' + i));
    }
}

TEST(SaveWriter, TheThreadStartsWithTheFirstWriteOnly) {
    TempDir dir;
    const std::size_t before = threadCount();
    {
        SaveSystem idle;
        idle.waitForWrites(); // nothing queued: returns at once
        EXPECT_EQ(threadCount(), before);
    }
    SaveSystem saves;
    saves.queueWrite({dir / "a", "x", false});
    EXPECT_EQ(threadCount(), before + 1);
    saves.waitForWrites();
}

TEST(SaveWriter, OnlyTheLatestFailureIsHandedOutOnce) {
    TempDir dir;
    dir.write("archivo", "no es una carpeta");
    SaveSystem saves;
    saves.queueWrite({dir / "archivo" / "uno.qlsave", "1", false});
    saves.queueWrite({dir / "archivo" / "dos.qlsave", "2", false});
    saves.queueWrite({dir / "bien.qlsave", "3", false}); // a failure does not stop the writer
    saves.waitForWrites();
    EXPECT_EQ(saves.lastMessage(), "dos.qlsave: no se pudo crear el archivo de la partida");
    EXPECT_EQ(saves.lastMessage(), "");
    EXPECT_EQ(TempDir::read(dir / "bien.qlsave"), "3");
}

} // namespace
} // namespace quorlan::gameplay
