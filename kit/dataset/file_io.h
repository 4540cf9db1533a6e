// Whole-file reading and safe whole-file writing with the sharing rules of the data files:
// while a file is read others may read it but not write it; while it is written nobody else may
// open it (platform.h says how each system enforces this). Errors carry the user's message.
#pragma once

#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kit {

class FileError : public std::runtime_error {
public:
    explicit FileError(const std::string &message)
        : std::runtime_error(message)
    {}
};

struct FileBuffer {
    std::unique_ptr<char[]> data;  // size bytes, plus one NUL after them
    std::size_t size = 0;
};

bool FileExists(const std::string &path);  // a regular file; a folder does not count
// Something is at `path` (after its links), whatever its kind, or the path cannot be looked at
// for another reason than a missing entry: reading it then says why.
bool EntryExists(const std::string &path);

// Reads the whole file under a shared lock, a big one in two halves at once. Anything but a
// regular file (a folder, a named pipe, a device) is refused without blocking and without reading
// from it.
// Throws FileError "Cannot open file "<path>". <reason>".
// `othersMayWrite`: see os::OpenToRead.
FileBuffer ReadWholeFile(const std::string &path, bool othersMayWrite = false);

// The first of `base`, `base.2`, `base.3` … at which nothing exists now.
std::string FreeNumberedPath(const std::string &base);
// Writes `bytes` to a new file at the first free one of those names and flushes it to disk; an
// existing file is never replaced, even one that appears meanwhile. A new file gets `mode` less
// the umask. Returns the path written. Throws FileError "Cannot create file "<path>". <reason>"
// or "Stream write error"; a file it could not complete is removed.
std::string WriteNewFile(const std::string &base, std::string_view bytes, unsigned mode = 0666);
// Copies the file at `from` byte for byte to a new file as WriteNewFile does, with the source's
// read and write permissions. Throws as ReadWholeFile and WriteNewFile.
std::string CopyToNewFile(const std::string &from, const std::string &base);

// Replaces (or creates) a file with `bytes` so that a failure never leaves a half file: the bytes
// go to a temporary file in the same folder, which is flushed to disk and renamed over the old
// one. A symbolic link stays: its target gets the content. An existing file keeps its mode, owner
// and group; a new one follows the umask. When the folder cannot take the temporary file, or the
// owner cannot be handed on, a writable file is rewritten in place instead (callers that need
// more safety keep a journal, and give SafeFileWriter a rescue path). A file-size limit fails the
// write instead of ending the process.
// Throws FileError "Cannot create file "<path>". <reason>" when the file cannot be created or
// replaced (the old one then keeps its contents) and "Stream write error" when the write fails
// part-way (no temporary file is left).
void WriteFileSafely(const std::string &path, std::string_view bytes);

// The same in steps, so that a benchmark can time them apart: open() locks the target and
// creates the temporary file, write() writes everything with one write, sync() flushes it to
// disk, commit() renames it over the target. The destructor removes an uncommitted temporary file.
//
// A rewrite in place cannot be atomic. Given a rescue path, the writer makes it one that can be
// finished: the whole content first goes safely to the rescue file (durable once sync() returns),
// commit() then copies it over the target and removes it. After an interruption,
// FinishInterruptedRewrite() completes the rewrite from the rescue file.
class SafeFileWriter {
public:
    explicit SafeFileWriter(std::string path, std::string rescuePath = {});
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // Replace: through a temporary file where the folder allows it. InPlace: an existing target is
    // rewritten where it stands, as Replace does when its folder cannot take a temporary file.
    enum class Placement { Replace, InPlace };
    void open(Placement placement = Placement::Replace);
    void write(std::string_view bytes);
    // Writes the pieces one after the other with gather writes, without joining them first.
    void write(std::span<const std::string_view> pieces);
    void sync();
    // The file identity (inode) that the target will have once committed; 0 when that cannot tell
    // the new file from the old: a rewrite in place keeps the old identity, and only one with a
    // rescue file is sure to end with the new content (its identity is then given).
    std::uint64_t newIdentity() const;
    // True while the content waits in the rescue file for commit().
    bool rescued() const noexcept { return rescue_ != nullptr; }
    std::uint64_t written() const noexcept { return written_; }
    void commit();

private:
    void openInPlace();
    void openRescue();
    std::string path_, target_, tempPath_, rescuePath_;
    os::File held_, temp_;                    // the target held against others; what is written
    std::unique_ptr<SafeFileWriter> rescue_;  // in place with a rescue path: where the content goes
    bool inPlace_ = false;
    std::uint64_t written_ = 0;
};

// Completes a rewrite of `path` in place that was interrupted after its content had reached the
// rescue file: writes that content to `path` in place and removes the rescue file. Returns false
// when there is no rescue file. Throws as ReadWholeFile and WriteFileSafely; the rescue file then
// stays.
bool FinishInterruptedRewrite(const std::string &path, const std::string &rescuePath);

}  // namespace kit
