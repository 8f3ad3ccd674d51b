#include "ecs/SaveFile.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace quorlan::gameplay {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return out;
}

std::string header(std::uint32_t version, std::uint64_t size) {
    return "QLSV" + le(version, 4) + le(size, 8);
}

std::string hex(std::string_view bytes) {
    std::string out;
    char part[4];
    for (unsigned char c : bytes) {
        std::snprintf(part, sizeof part, "%02X ", c);
        out += part;
    }
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

std::string sampleJson(std::size_t entities) {
    std::string text = R"({"format":"QuorlanSave","version":1,"entities":[)";
    for (std::size_t i = 0; i < entities; ++i) {
        text += (i ? "," : "") + std::string(R"({"id":"e)") + std::to_string(i) +
                R"(","t":{"p":[1.5,2.0,-3.25]}})";
    }
    return text + "]}";
}

TEST(SaveFile, CompressedSlotReadsBackIdenticalWithItsHeader) {
    TempDir dir;
    const fs::path slot = dir / "Partida.qlsave";
    const std::string text = sampleJson(200);
    std::string error;
    ASSERT_TRUE(writeSaveFile(slot, text, true, &error)) << error;

    const std::string bytes = TempDir::read(slot);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(hex(bytes.substr(0, 8)), "51 4C 53 56 01 00 00 00");
    EXPECT_EQ(bytes.substr(8, 8), le(text.size(), 8));
    EXPECT_LT(bytes.size(), text.size()) << "the payload is compressed";

    std::string back;
    ASSERT_TRUE(readSaveFile(slot, back, &error)) << error;
    EXPECT_EQ(back, text);
    EXPECT_FALSE(fs::exists(dir / "Partida.qlsave.tmp"));
}

TEST(SaveFile, PlainFormIsTheTextAlone) {
    TempDir dir;
    const fs::path slot = dir / "a.qlsave";
    ASSERT_TRUE(writeSaveFile(slot, R"({"a":1})", false));
    EXPECT_EQ(TempDir::read(slot), R"({"a":1})");
    std::string back;
    ASSERT_TRUE(readSaveFile(slot, back));
    EXPECT_EQ(back, R"({"a":1})");
}

TEST(SaveFile, EmptyTextMakesAHeaderAndAnEmptyFrame) {
    TempDir dir;
    const fs::path slot = dir / "vacia.qlsave";
    ASSERT_TRUE(writeSaveFile(slot, "", true));
    const std::string bytes = TempDir::read(slot);
    EXPECT_EQ(bytes.substr(0, 16), header(1, 0));
    EXPECT_GT(bytes.size(), 16u);
    std::string back = "previo";
    ASSERT_TRUE(readSaveFile(slot, back));
    EXPECT_EQ(back, "");
}

TEST(SaveFile, HeaderCases) {
    std::string frame;
    ASSERT_TRUE(encodeSaveContainer("hola mundo", frame));
    frame = frame.substr(16); // the zstd frame of a 10-byte text

    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        std::string text;  // expected on success, or what stays in the output on failure
        std::string error; // on failure
    };
    const std::string kept = "sin tocar";
    const Case cases[] = {
        {"short file starting with the magic is plain text", "QLSVabc", true, "QLSVabc", {}},
        {"plain JSON", R"({"x":[1,2]})", true, R"({"x":[1,2]})", {}},
        {"empty file", "", true, "", {}},
        {"other magic is plain text",
         "QLSW" + le(1, 4) + le(3, 8) + "abc",
         true,
         "QLSW" + le(1, 4) + le(3, 8) + "abc",
         {}},
        {"version 2", header(2, 10) + frame, false, kept, "partida de otra version o danada"},
        {"version 0", header(0, 10) + frame, false, kept, "partida de otra version o danada"},
        {"size one above the cap", header(1, kMaxSaveTextSize + 1) + frame, false, kept,
         "partida de otra version o danada"},
        {"size far above the cap", header(1, ~std::uint64_t{0}) + frame, false, kept,
         "partida de otra version o danada"},
        {"size larger than the frame", header(1, 11) + frame, false, "",
         "partida danada (no se pudo descomprimir)"},
        {"size smaller than the frame", header(1, 9) + frame, false, "",
         "partida danada (no se pudo descomprimir)"},
        {"truncated frame", header(1, 10) + frame.substr(0, frame.size() - 3), false, "",
         "partida danada (no se pudo descomprimir)"},
        {"no frame at all", header(1, 10), false, "", "partida danada (no se pudo descomprimir)"},
        {"garbage frame", header(1, 10) + "not a zstd frame", false, "",
         "partida danada (no se pudo descomprimir)"},
        {"valid", header(1, 10) + frame, true, "hola mundo", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = kept;
        std::string error = "sin error";
        EXPECT_EQ(decodeSaveFile(c.bytes, text, &error), c.ok);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(error, c.ok ? "sin error" : c.error);

        // The file reader gives the same answers.
        TempDir dir;
        const fs::path file = dir.write("s.qlsave", c.bytes);
        std::string fromFile = kept;
        std::string fileError = "sin error";
        EXPECT_EQ(readSaveFile(file, fromFile, &fileError), c.ok);
        EXPECT_EQ(fromFile, c.text);
        EXPECT_EQ(fileError, error);
    }
}

TEST(SaveFile, MissingFileAndFolderAreNoSave) {
    TempDir dir;
    std::string text = "sin tocar";
    std::string error;
    EXPECT_FALSE(readSaveFile(dir / "nada.qlsave", text, &error));
    EXPECT_EQ(error, "no existe la partida");
    EXPECT_EQ(text, "sin tocar");
    EXPECT_FALSE(readSaveFile(dir.path(), text, &error));
    EXPECT_EQ(error, "no existe la partida");
    // A pipe under a slot's name is no save either, and reading it does not wait for a writer.
    ASSERT_EQ(::mkfifo((dir / "tubo.qlsave").c_str(), 0600), 0);
    EXPECT_FALSE(readSaveFile(dir / "tubo.qlsave", text, &error));
    EXPECT_EQ(error, "no existe la partida");
}

// A file larger than any save could be is refused from its size alone (the file is sparse, so
// nothing is really stored or read).
TEST(SaveFile, FileTooLargeForAnySaveIsRefusedBeforeReading) {
    TempDir dir;
    const fs::path file = dir / "enorme.qlsave";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    fs::resize_file(file, kMaxSaveTextSize * 2);
    std::string text = "sin tocar";
    std::string error;
    EXPECT_FALSE(readSaveFile(file, text, &error));
    EXPECT_EQ(error, "partida de otra version o danada");
    EXPECT_EQ(text, "sin tocar");
}

TEST(SaveFile, WritingCreatesMissingFoldersAndReplacesTheTarget) {
    TempDir dir;
    const fs::path slot = dir / "a" / "b" / "c" / "p.qlsave";
    ASSERT_TRUE(writeSaveFile(slot, "uno", false));
    ASSERT_TRUE(writeSaveFile(slot, "dos", true));
    std::string back;
    ASSERT_TRUE(readSaveFile(slot, back));
    EXPECT_EQ(back, "dos");
    EXPECT_EQ(std::distance(fs::directory_iterator(slot.parent_path()), fs::directory_iterator()),
              1);
}

TEST(SaveFile, TemporaryFileThatCannotBeCreatedLeavesTheTargetAlone) {
    TempDir dir;
    dir.write("archivo", "no es una carpeta");
    std::string error;
    EXPECT_FALSE(writeSaveFile(dir / "archivo" / "p.qlsave", "x", false, &error));
    EXPECT_EQ(error, "no se pudo crear el archivo de la partida");
}

// The previous save is never deleted to make room: a failed rename reports the system's reason,
// keeps the target and leaves the complete new content in the ".tmp".
TEST(SaveFile, FailedRenameKeepsThePreviousTargetAndTheCompleteTemporary) {
    TempDir dir;
    const fs::path slot = dir / "p.qlsave";
    fs::create_directories(slot / "ocupado"); // a non-empty folder cannot be renamed over
    std::string error;
    EXPECT_FALSE(writeSaveFile(slot, "nuevo contenido", true, &error));
    EXPECT_EQ(error, "no se pudo reemplazar la partida: " + std::string(std::strerror(EISDIR)));
    EXPECT_TRUE(fs::is_directory(slot / "ocupado"));
    std::string kept;
    ASSERT_TRUE(readSaveFile(dir / "p.qlsave.tmp", kept));
    EXPECT_EQ(kept, "nuevo contenido");
}

// A link planted at the temporary name is never written through: the write fails and both the
// link's target and the previous save keep their bytes.
TEST(SaveFile, LinkAtTheTemporaryNameIsNotFollowed) {
    TempDir dir;
    const fs::path slot = dir / "p.qlsave";
    ASSERT_TRUE(writeSaveFile(slot, "anterior", false));
    const fs::path victim = dir.write("otro.txt", "ajeno");
    fs::create_symlink(victim, dir / "p.qlsave.tmp");
    std::string error;
    EXPECT_FALSE(writeSaveFile(slot, "nuevo", false, &error));
    EXPECT_EQ(error, "no se pudo crear el archivo de la partida");
    EXPECT_EQ(TempDir::read(victim), "ajeno");
    EXPECT_EQ(TempDir::read(slot), "anterior");
}

// Runs `body` in a child process and returns what it wrote to the pipe.
template <class F> std::string inChild(F body, int* status) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const std::string out = body();
        (void)!::write(pipeFds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    ::waitpid(pid, status, 0);
    return out;
}

// A full disk, made real by the kernel's file size limit in a child process: the write stops
// part-way with an error, the message says so and the previous save survives whole.
TEST(SaveFile, DiskFullReportsAndKeepsThePreviousSave) {
    TempDir dir;
    const fs::path slot = dir / "p.qlsave";
    const std::string previous = sampleJson(10);
    ASSERT_TRUE(writeSaveFile(slot, previous, true));
    const std::string large(1 << 20, 'x');
    int status = 0;
    const std::string message = inChild(
        [&] {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 64 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::string error = "escrita sin error";
            writeSaveFile(slot, large, false, &error);
            return error;
        },
        &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(message, "no se pudo escribir la partida (disco lleno?)");
    std::string back;
    ASSERT_TRUE(readSaveFile(slot, back));
    EXPECT_EQ(back, previous);
}

// The writer is killed while it is provably in the middle of the new file (its temporary file is
// a pipe the test reads from): the previous save is still complete.
TEST(SaveFile, WriterKilledMidWriteLeavesThePreviousSaveIntact) {
    TempDir dir;
    const fs::path slot = dir / "p.qlsave";
    const std::string previous = sampleJson(50);
    ASSERT_TRUE(writeSaveFile(slot, previous, true));
    const fs::path temporary = dir / "p.qlsave.tmp";
    ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
    const int reader = ::open(temporary.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Far more than a pipe holds: the write blocks until the test reads, or forever.
        writeSaveFile(slot, std::string(8 << 20, 'n'), false);
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    // Wait for the first bytes of the new file: the child is now inside its write. The limit
    // only keeps a broken child from hanging the test.
    pollfd wait{reader, POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 60'000), 1);
    char buffer[4096];
    EXPECT_GT(::read(reader, buffer, sizeof buffer), 0);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(reader);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    std::string back;
    ASSERT_TRUE(readSaveFile(slot, back));
    EXPECT_EQ(back, previous);
}

} // namespace
} // namespace quorlan::gameplay
