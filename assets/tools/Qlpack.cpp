// qlpack: the pack format from the command line.
//   qlpack write [--level N] <pack> <folder-or-file>...   a folder adds its files by relative path
//   qlpack list <pack>                                     name, offset, stored and full size
//   qlpack extract <pack> <folder>                         every entry below the folder
//   qlpack extract <pack> --entry <name>                   one entry to standard output
//   qlpack identity <pack>
#include "assets/PackFile.h"
#include "assets/detail/Walk.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quorlan::assets::PackFile;
using quorlan::assets::PackIndexEntry;
using quorlan::assets::PackSource;

int usage() {
    std::cerr << "uso: qlpack write [--level N] <paquete> <carpeta-o-archivo>...\n"
                 "     qlpack list <paquete>\n"
                 "     qlpack extract <paquete> <carpeta>\n"
                 "     qlpack extract <paquete> --entry <nombre>\n"
                 "     qlpack identity <paquete>\n";
    return 2;
}

int failed(const std::string& error) {
    std::cerr << "qlpack: " << error << "\n";
    return 1;
}

void addSources(const fs::path& input, std::vector<PackSource>& sources) {
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
        sources.push_back(PackSource{input, input.filename().string(), 0});
        return;
    }
    quorlan::assets::detail::walkSorted(input, [&](const fs::path& item) {
        std::error_code itemEc;
        if (fs::is_regular_file(fs::symlink_status(item, itemEc))) {
            sources.push_back(PackSource{item, item.lexically_relative(input).generic_string(), 0});
        }
    });
}

int write(std::vector<std::string> args) {
    int level = 3;
    if (args.size() >= 2 && args[0] == "--level") {
        char* end = nullptr;
        long value = std::strtol(args[1].c_str(), &end, 10);
        if (end == args[1].c_str() || *end != '\0' || value < -131072 || value > 22) {
            return usage();
        }
        level = static_cast<int>(value);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 1) {
        return usage();
    }
    std::vector<PackSource> sources;
    for (std::size_t i = 1; i < args.size(); ++i) {
        addSources(args[i], sources);
    }
    std::string error;
    if (!PackFile::write(args[0], sources, level, {}, &error)) {
        return failed(error);
    }
    return 0;
}

int list(const std::string& pack) {
    std::vector<PackIndexEntry> index;
    std::string error;
    if (!PackFile::readIndex(pack, index, &error)) {
        return failed(error);
    }
    for (const PackIndexEntry& entry : index) {
        std::cout << entry.name << '\t' << entry.offset << '\t' << entry.storedSize << '\t'
                  << entry.uncompressedSize << '\n';
    }
    return 0;
}

int extract(const std::vector<std::string>& args) {
    std::string error;
    if (args.size() == 3 && args[1] == "--entry") {
        std::string bytes;
        if (!PackFile::extract(args[0], args[2], bytes, &error)) {
            return failed(error);
        }
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (args.size() != 2) {
        return usage();
    }
    if (!PackFile::extractAll(args[0], args[1], {}, &error)) {
        return failed(error);
    }
    return 0;
}

int identity(const std::string& pack) {
    std::string id = PackFile::identity(pack);
    if (id.empty()) {
        std::vector<PackIndexEntry> index;
        std::string error;
        PackFile::readIndex(pack, index, &error);
        return failed(error);
    }
    std::cout << id << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    const std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "write") {
        return write(args);
    }
    if (command == "list" && args.size() == 1) {
        return list(args[0]);
    }
    if (command == "extract") {
        return extract(args);
    }
    if (command == "identity" && args.size() == 1) {
        return identity(args[0]);
    }
    return usage();
}
