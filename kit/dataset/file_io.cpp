#include "file_io.h"

#include "alongside.h"

#include <cstring>
#include <string>

namespace kit {

namespace {

[[noreturn]] void cannotOpen(const std::string &path, int error)
{
    throw FileError("Cannot open file \"" + path + "\". " + os::ErrorText(error));
}

[[noreturn]] void cannotCreate(const std::string &path, int error)
{
    throw FileError("Cannot create file \"" + path + "\". " + os::ErrorText(error));
}

[[noreturn]] void writeError()
{
    throw FileError("Stream write error");
}

// Files at least this big are read in two halves at once: copying the bytes from the system's
// cache into fresh memory is the processor's work, and a second core halves it.
constexpr std::size_t kHalvesFrom = std::size_t(8) << 20;

// Reads exactly `size` bytes from `offset` on; false when the file ends before.
bool readExactlyAt(os::File &file, const std::string &path, std::uint64_t offset, char *into,
                   std::size_t size)
{
    while (size > 0) {
        const std::int64_t got = file.readAt(offset, into, size);
        if (got < 0)
            cannotOpen(path, os::LastError());
        if (got == 0)
            return false;
        offset += static_cast<std::uint64_t>(got);
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The `size` bytes of a file, its two halves read by two threads; false when the file turned out
// shorter or longer than that (someone is writing it), and the bytes are then to be read again.
bool readInHalves(os::File &file, const std::string &path, char *into, std::size_t size)
{
    const std::size_t half = size / 2;
    bool first = false;
    const bool second =
        RunAlongside([&] { first = readExactlyAt(file, path, 0, into, half); },
                     [&] { return readExactlyAt(file, path, half, into + half, size - half); });
    char probe;
    return first && second && file.readAt(size, &probe, 1) == 0;
}

}  // namespace

bool FileExists(const std::string &path)
{
    return os::IsRegularFile(path);
}

bool EntryExists(const std::string &path)
{
    return os::EntryExists(path);
}

FileBuffer ReadWholeFile(const std::string &path, bool othersMayWrite)
{
    int error = 0;
    os::File file = os::OpenToRead(path, error, othersMayWrite);
    if (!file.isOpen())
        cannotOpen(path, error);
    const std::int64_t size = file.size();
    if (size < 0)
        cannotOpen(path, os::LastError());
    FileBuffer buffer;
    std::size_t capacity = static_cast<std::size_t>(size);
    buffer.data = std::unique_ptr<char[]>(new char[capacity + 1]);
    if (capacity >= kHalvesFrom && readInHalves(file, path, buffer.data.get(), capacity)) {
        buffer.size = capacity;
        buffer.data[buffer.size] = '\0';
        return buffer;
    }
    for (;;) {
        const std::int64_t got =
            file.readAt(buffer.size, buffer.data.get() + buffer.size, capacity - buffer.size);
        if (got < 0)
            cannotOpen(path, os::LastError());
        if (got == 0)
            break;
        buffer.size += static_cast<std::size_t>(got);
        if (buffer.size == capacity) {
            // The file may have grown since its size was taken; look for more before stopping.
            char probe;
            if (file.readAt(buffer.size, &probe, 1) <= 0)
                break;
            capacity = capacity * 2 + 4096;
            auto bigger = std::unique_ptr<char[]>(new char[capacity + 1]);
            std::memcpy(bigger.get(), buffer.data.get(), buffer.size);
            bigger[buffer.size++] = probe;
            buffer.data = std::move(bigger);
        }
    }
    buffer.data[buffer.size] = '\0';
    return buffer;
}

std::string FreeNumberedPath(const std::string &base)
{
    std::string candidate = base;
    for (int n = 2; os::NameTaken(candidate); ++n)
        candidate = base + "." + std::to_string(n);
    return candidate;
}

std::string WriteNewFile(const std::string &base, std::string_view bytes, unsigned mode)
{
    std::string path = base;
    os::File file;
    int error = 0;
    // Creating only where nothing is makes the choice of a free name and its creation one step,
    // so no earlier file is ever replaced.
    for (int n = 2;; ++n) {
        file = os::CreateNewFile(path, mode, error);
        if (file.isOpen() || !os::IsAlreadyExists(error))
            break;
        path = base + "." + std::to_string(n);
    }
    if (!file.isOpen())
        cannotCreate(path, error);
    if (!file.writeAll(bytes) || !file.flush()) {
        file.close();
        os::RemoveFile(path);
        writeError();
    }
    file.close();
    os::SyncFolderOf(path);
    return path;
}

std::string CopyToNewFile(const std::string &from, const std::string &base)
{
    const unsigned mode = os::PermissionsOf(from);
    const FileBuffer source = ReadWholeFile(from);
    return WriteNewFile(base, std::string_view(source.data.get(), source.size), mode);
}

SafeFileWriter::SafeFileWriter(std::string path, std::string rescuePath)
    : path_(std::move(path))
    , rescuePath_(std::move(rescuePath))
{}

SafeFileWriter::~SafeFileWriter()
{
    // An uncommitted temporary file goes away; tempPath_ names one only until it has replaced
    // the target, and never the target itself.
    temp_.close();
    if (!tempPath_.empty())
        os::RemoveFile(tempPath_);
}

void SafeFileWriter::open(Placement placement)
{
    os::PrepareForWrites();
    // A symbolic link stays a link: its target gets the new content.
    target_ = os::ResolvedPath(path_);
    int error = 0;
    // An existing file that another program holds stays as it is: we do not replace it.
    held_ = os::HoldToReplace(target_, error);
    if (error != 0)
        cannotCreate(path_, error);
    const bool existing = held_.isOpen();
    if (existing && placement == Placement::InPlace)
        return openInPlace();
    temp_ = os::CreateTempFile(target_, held_, tempPath_, error);
    if (!temp_.isOpen()) {
        tempPath_.clear();
        // A writable file in a folder that is not: it is rewritten where it stands.
        if (existing && os::IsNoRightToCreate(error))
            return openInPlace();
        cannotCreate(path_, error);
    }
    // The replacement keeps the file's owner and group; when it cannot, the file is rewritten
    // in place rather than handed to another owner.
    if (existing && !os::HandOnOwner(temp_, held_)) {
        temp_.close();
        os::RemoveFile(tempPath_);
        tempPath_.clear();
        openInPlace();
    }
}

void SafeFileWriter::openInPlace()
{
    inPlace_ = true;
    int error = 0;
    temp_ = os::OpenToRewrite(held_, target_, error);
    if (!temp_.isOpen())
        cannotCreate(path_, error);
    openRescue();
}

void SafeFileWriter::openRescue()
{
    if (rescuePath_.empty())
        return;
    try {
        rescue_ = std::make_unique<SafeFileWriter>(rescuePath_);
        rescue_->open();
    } catch (const FileError &) {
        // Without a place for the rescue file the rewrite goes on unprotected, as it would
        // without one: refusing it would keep even less.
        rescue_.reset();
    }
}

void SafeFileWriter::write(std::string_view bytes)
{
    if (rescue_)
        rescue_->write(bytes);
    else if (!temp_.writeAll(bytes))
        writeError();
    written_ += bytes.size();
}

void SafeFileWriter::write(std::span<const std::string_view> pieces)
{
    std::uint64_t total = 0;
    for (const std::string_view piece : pieces)
        total += piece.size();
    if (rescue_)
        rescue_->write(pieces);
    else if (!temp_.writeAll(pieces))
        writeError();
    written_ += total;
}

void SafeFileWriter::sync()
{
    if (rescue_) {
        rescue_->sync();
        rescue_->commit();
        return;
    }
    // In place, the old file may have been longer.
    if (inPlace_ && !temp_.truncateAndSeekEnd(written_))
        writeError();
    if (!temp_.flush())
        writeError();
}

std::uint64_t SafeFileWriter::newIdentity() const
{
    if (inPlace_ && rescue_)
        return held_.identity();
    if (inPlace_ || !temp_.isOpen())
        return 0;
    return temp_.identity();
}

void SafeFileWriter::commit()
{
    if (inPlace_ && rescue_) {
        // The rescue file is complete and on the disk: now the target may be torn while it is
        // rewritten, since an interruption is finished from the rescue file.
        const FileBuffer content = ReadWholeFile(rescuePath_);
        if (!temp_.writeAll(std::string_view(content.data.get(), content.size)) ||
            !temp_.truncateAndSeekEnd(content.size) || !temp_.flush())
            writeError();
        rescue_.reset();
        os::RemoveFile(rescuePath_);
        os::SyncFolderOf(rescuePath_);
    }
    if (inPlace_) {
        temp_.close();
        return;
    }
    int error = 0;
    if (!os::PutInPlace(temp_, tempPath_, held_, target_, error))
        cannotCreate(path_, error);
    tempPath_.clear();
}

bool FinishInterruptedRewrite(const std::string &path, const std::string &rescuePath)
{
    if (!os::NameTaken(rescuePath))
        return false;
    const FileBuffer content = ReadWholeFile(rescuePath);
    // In place again, so that the file keeps the identity the interrupted save gave out; the
    // rescue file stays until this is done.
    SafeFileWriter writer(path);
    writer.open(SafeFileWriter::Placement::InPlace);
    writer.write(std::string_view(content.data.get(), content.size));
    writer.sync();
    writer.commit();
    os::RemoveFile(rescuePath);
    os::SyncFolderOf(rescuePath);
    return true;
}

void WriteFileSafely(const std::string &path, std::string_view bytes)
{
    SafeFileWriter writer(path);
    writer.open();
    writer.write(bytes);
    writer.sync();
    writer.commit();
}

}  // namespace kit
