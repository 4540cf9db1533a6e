// The simplest program that does what the directory does at start and at close, for the limit
// beside the end-to-end figures: an empty Qt window, and with a file argument the file read
// with one read into fresh memory, its lines found with memchr and one 64-bit key per line
// sorted before the window shows; at close the bytes written back with one write to a temporary
// file, flushed and renamed over the file.
//
//   velistra-limit [file]
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Loaded {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

Loaded readFile(const std::string &path)
{
    Loaded file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        std::exit(1);
    file.size = static_cast<std::size_t>(st.st_size);
    file.bytes.reset(new char[file.size]);
    std::size_t got = 0;
    while (got < file.size) {
        const ssize_t n = ::read(fd, file.bytes.get() + got, file.size - got);
        if (n <= 0)
            std::exit(1);
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return file;
}

// One key per line: its first eight bytes, big-endian, so integer order is byte order.
std::vector<std::uint64_t> sortedLineKeys(const Loaded &file)
{
    std::vector<std::uint64_t> keys;
    const char *p = file.bytes.get(), *end = p + file.size;
    while (p < end) {
        const auto *lf = static_cast<const char *>(std::memchr(p, '\n', end - p));
        const char *stop = lf ? lf : end;
        std::uint64_t key = 0;
        for (int i = 0; i < 8; ++i)
            key = key << 8 | (p + i < stop ? static_cast<unsigned char>(p[i]) : 0u);
        keys.push_back(key);
        p = stop + 1;
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void writeSafely(const std::string &path, const Loaded &file)
{
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0 || ::write(fd, file.bytes.get(), file.size) != static_cast<ssize_t>(file.size) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
        std::exit(1);
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::string path = argc > 1 ? argv[1] : "";
    Loaded file;
    std::vector<std::uint64_t> keys;
    if (!path.empty()) {
        file = readFile(path);
        keys = sortedLineKeys(file);
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("limit %1").arg(keys.size()));
    window.showMaximized();
    const int result = app.exec();
    if (!path.empty())
        writeSafely(path, file);
    return result;
}
