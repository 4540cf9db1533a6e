// Win32 side of the platform interface: file handles with share modes, MoveFileExW with
// write-through, FlushFileBuffers. Paths arrive as UTF-8 and go to the wide API as UTF-16.
#include "platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace kit::os {

namespace {

HANDLE handleOf(std::intptr_t handle) noexcept
{
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t fromHandle(HANDLE h) noexcept
{
    return reinterpret_cast<std::intptr_t>(h);
}

std::wstring wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string utf8(const wchar_t *text, std::size_t length)
{
    if (length == 0)
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                          nullptr);
    return out;
}

// ReadFile and WriteFile take 32-bit counts.
constexpr std::size_t kMaxChunk = std::size_t(1) << 30;

}  // namespace

std::size_t LastSeparator(std::string_view path) noexcept
{
    return path.find_last_of("\\/");
}

std::string ExecutablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            std::string path = utf8(buffer.data(), n);
            // A long path may come back in its "\\?\" form; the rest of the program joins
            // plain paths.
            if (path.rfind("\\\\?\\", 0) == 0 && path.size() > 6 && path[5] == ':')
                path.erase(0, 4);
            return path;
        }
        buffer.resize(buffer.size() * 2);  // cut short: ask again with more room
    }
}

std::tm LocalTime(std::time_t t)
{
    std::tm local{};
    ::localtime_s(&local, &t);
    return local;
}

int LastError() noexcept
{
    return static_cast<int>(::GetLastError());
}

std::string ErrorText(int code)
{
    if (code == NotARegularFile)
        return "Not a regular file";
    wchar_t *text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    if (n == 0 || text == nullptr)
        return "Error " + std::to_string(static_cast<unsigned long>(code));
    std::string message = utf8(text, n);
    ::LocalFree(text);
    // The system's texts end with a line break, which a message box would show as an empty line.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

int ErrorCode(Error e) noexcept
{
    switch (e) {
    case Error::IsADirectory:
        // What CreateFileW itself reports for a folder.
        return ERROR_ACCESS_DENIED;
    case Error::NotFound:
        return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_INVALID_PARAMETER;
}

bool IsNotFound(int code) noexcept
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool IsAlreadyExists(int code) noexcept
{
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

bool IsNoRightToCreate(int code) noexcept
{
    return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
}

void PrepareForWrites() noexcept {}  // Windows has no file-size signal

bool File::isOpen() const noexcept
{
    return handleOf(handle_) != INVALID_HANDLE_VALUE;
}

void File::close() noexcept
{
    if (isOpen())
        ::CloseHandle(handleOf(handle_));
    handle_ = fromHandle(INVALID_HANDLE_VALUE);
}

std::int64_t File::readAt(std::uint64_t offset, char *into, std::size_t size) noexcept
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(handleOf(handle_), into, static_cast<DWORD>(std::min(size, kMaxChunk)), &got,
                    &at))
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

bool File::writeAll(std::string_view bytes) noexcept
{
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD put = 0;
        if (!::WriteFile(handleOf(handle_), p, static_cast<DWORD>(std::min(left, kMaxChunk)), &put,
                         nullptr))
            return false;
        if (put == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        p += put;
        left -= put;
    }
    return true;
}

bool File::writeAll(std::span<const std::string_view> pieces) noexcept
{
    for (const std::string_view piece : pieces)
        if (!writeAll(piece))
            return false;
    return true;
}

bool File::flush() noexcept
{
    return ::FlushFileBuffers(handleOf(handle_)) != 0;
}

bool File::flushData() noexcept
{
    return flush();  // Windows flushes data and metadata together
}

bool File::truncateAndSeekEnd(std::uint64_t size) noexcept
{
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFilePointerEx(handleOf(handle_), at, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(handleOf(handle_));
}

std::int64_t File::size() const noexcept
{
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(handleOf(handle_), &size) ? size.QuadPart : -1;
}

std::uint64_t File::identity() const noexcept
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handleOf(handle_), &info))
        return 0;
    return (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

bool IsRegularFile(const std::string &path)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_DEVICE);
}

FileFacts FactsOf(const std::string &path)
{
    FileFacts facts;
    const HANDLE file = ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return facts;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info)) {
        facts.exists = true;
        facts.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // FILETIME counts 100 ns steps since 1601.
        const std::uint64_t ticks = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                    info.ftLastWriteTime.dwLowDateTime;
        facts.mtimeNs = (static_cast<std::int64_t>(ticks) - 116444736000000000LL) * 100;
        facts.identity = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    ::CloseHandle(file);
    return facts;
}

bool EntryExists(const std::string &path)
{
    if (::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    return !IsNotFound(LastError());
}

bool NameTaken(const std::string &path)
{
    return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

unsigned PermissionsOf(const std::string &path)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return 0444;
    return 0666;
}

void RemoveFile(const std::string &path) noexcept
{
    const std::wstring name = wide(path);
    // Only our own files are removed: one we made read-only goes too.
    if (!::DeleteFileW(name.c_str()) && ::GetLastError() == ERROR_ACCESS_DENIED &&
        ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL))
        ::DeleteFileW(name.c_str());
}

std::vector<std::string> RegularFilesIn(const std::string &folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        constexpr DWORD notPlain =
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
        if (!(found.dwFileAttributes & notPlain))
            names.push_back(utf8(found.cFileName, std::wcslen(found.cFileName)));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

void SyncFolderOf(const std::string &path) noexcept
{
    // NTFS journals its folders itself, and renames are made with MOVEFILE_WRITE_THROUGH.
    (void)path;
}

File OpenToRead(const std::string &path, int &error, bool othersMayWrite)
{
    const DWORD share = othersMayWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    // Others may read too (FILE_SHARE_READ) but nobody may write while we hold it; a program
    // that has it open for writing makes this fail with a sharing violation.
    File file(fromHandle(::CreateFileW(wide(path).c_str(), GENERIC_READ, share, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
    error = 0;
    if (!file.isOpen()) {
        error = LastError();
        return file;
    }
    // A device or a pipe is no data file.
    if (::GetFileType(handleOf(file.handle_)) != FILE_TYPE_DISK) {
        error = NotARegularFile;
        file.close();
    }
    return file;
}

File HoldToReplace(const std::string &path, int &error)
{
    // Share mode 0: nobody else may open the file while we replace it. Asking for write access
    // also finds a read-only file before anything is written.
    File file(fromHandle(::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    error = 0;
    if (!file.isOpen()) {
        const int code = LastError();
        if (!IsNotFound(code))
            error = code;
        return file;
    }
    // The read-only attribute is checked here as well: opening for writing does not always
    // catch it (Wine run as root ignores it), and the rename would replace the file regardless.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handleOf(file.handle_)) != FILE_TYPE_DISK)
        error = NotARegularFile;
    else if (::GetFileInformationByHandle(handleOf(file.handle_), &info) &&
             (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        error = ERROR_ACCESS_DENIED;
    if (error != 0)
        file.close();
    return file;
}

File CreateNewFile(const std::string &path, unsigned permissions, int &error)
{
    // Without a write permission the file becomes read-only, as POSIX's mode would make it.
    const DWORD attributes = (permissions & 0222) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    File file(fromHandle(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       attributes, nullptr)));
    error = file.isOpen() ? 0 : LastError();
    return file;
}

File CreateTempFile(const std::string &path, const File &model, std::string &tempPath, int &error)
{
    (void)model;  // a new file gets the folder's inherited permissions, as the old one had
    static std::atomic<unsigned> counter{0};
    const unsigned seed = static_cast<unsigned>(::GetCurrentProcessId()) * 2654435761u ^
                          static_cast<unsigned>(::GetTickCount64());
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned n = seed + 7919u * counter.fetch_add(1);
        std::string suffix;
        for (int i = 0; i < 6; ++i, n /= 36)
            suffix.push_back(kDigits[n % 36]);
        tempPath = path + ".tmp-" + suffix;
        File file(fromHandle(::CreateFileW(wide(tempPath).c_str(), GENERIC_WRITE, 0, nullptr,
                                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
        if (file.isOpen()) {
            error = 0;
            return file;
        }
        error = LastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    return File();
}

bool PutInPlace(File &temp, std::string_view tempPath, File &held, const std::string &path,
                int &error)
{
    // Windows does not rename over a file that is open, ours included: both handles are closed
    // first. Should another program open the old file in that moment, the move fails and the
    // old file stays as it was.
    temp.close();
    held.close();
    if (!::MoveFileExW(wide(tempPath).c_str(), wide(path).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = LastError();
        return false;
    }
    return true;
}

File OpenToAppend(const std::string &path, int &error)
{
    File file(fromHandle(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    error = file.isOpen() ? 0 : LastError();
    return file;
}

File CreateOrTruncate(const std::string &path, unsigned permissions, int &error)
{
    (void)permissions;  // a new file gets the folder's inherited permissions
    File file(fromHandle(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
    error = file.isOpen() ? 0 : LastError();
    return file;
}

File TakeRunLock(const std::string &path, bool createFile, int &error)
{
    error = 0;
    if (!createFile) {
        // A folder takes no byte-range lock, and a handle that shuts others out of it would stop
        // programs from listing it. The lock is a named mutex of the folder's path instead: the
        // system drops it with the process, and a second CreateMutexW of the name, in this
        // process or another (in any session: "Global"), finds it existing.
        const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            error = LastError();
            return File();
        }
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the path, case folded
        for (const wchar_t c : wide(path)) {
            hash ^= static_cast<std::uint64_t>(::towlower(c));
            hash *= 1099511628211ull;
        }
        wchar_t name[64];
        std::swprintf(name, 64, L"Global\\velistra-run-%016llx",
                      static_cast<unsigned long long>(hash));
        File mutex(fromHandle(::CreateMutexW(nullptr, FALSE, name)));
        if (!mutex.isOpen()) {
            error = LastError();
        } else if (::GetLastError() == ERROR_ALREADY_EXISTS) {
            error = ERROR_SHARING_VIOLATION;
            mutex.close();
        }
        return mutex;
    }
    File file(fromHandle(::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.isOpen()) {
        error = LastError();
        return file;
    }
    // Byte-range locks belong to the handle, so a second handle in this process conflicts too;
    // the system releases them when the process ends.
    OVERLAPPED at{};
    if (!::LockFileEx(handleOf(file.handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                      0, 1, 0, &at)) {
        error = LastError();
        file.close();
    }
    return file;
}

bool IsLockBusy(int code) noexcept
{
    return code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION;
}

std::string FolderOf(const std::string &path)
{
    const auto slash = LastSeparator(path);
    if (slash == std::string::npos)
        return ".";
    // "C:\x" and "\\x" keep their separator: without it "C:" names the drive's working folder.
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string ResolvedPath(const std::string &path)
{
    const HANDLE file = ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD n = 0;
    for (;;) {
        n = ::GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n < buffer.size())
            break;
        buffer.resize(n + 1);
    }
    ::CloseHandle(file);
    if (n == 0)
        return path;
    std::string resolved = utf8(buffer.data(), n);
    if (resolved.rfind("\\\\?\\UNC\\", 0) == 0)
        resolved = "\\\\" + resolved.substr(8);
    else if (resolved.rfind("\\\\?\\", 0) == 0)
        resolved.erase(0, 4);
    return resolved;
}

std::string UserDataDir()
{
    std::wstring base;
    if (const wchar_t *local = ::_wgetenv(L"LOCALAPPDATA"); local && local[0])
        base = local;
    else if (const wchar_t *profile = ::_wgetenv(L"USERPROFILE"); profile && profile[0])
        base = std::wstring(profile) + L"\\AppData\\Local";
    else
        return ".\\velistra\\";
    return utf8(base.data(), base.size()) + "\\velistra\\";
}

bool MakeFolders(const std::string &dir)
{
    // Each missing folder inherits the permissions of its parent, which under the user's profile
    // are the user's own.
    for (std::size_t at = 1; at < dir.size(); ++at) {
        if (!IsPathSeparator(dir[at]) || dir[at - 1] == ':')
            continue;
        const std::wstring part = wide(dir.substr(0, at));
        if (!::CreateDirectoryW(part.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    const DWORD attributes = ::GetFileAttributesW(wide(dir).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HandOnOwner(File &file, const File &model)
{
    // A new file takes its permissions from the folder and belongs to the user who saves.
    (void)file;
    (void)model;
    return true;
}

File OpenToRewrite(const File &held, const std::string &path, int &error)
{
    // The held handle shares the file with nobody, so a second open would be refused: the
    // rewrite goes through a duplicate of it, which has write access.
    (void)path;
    HANDLE copy = INVALID_HANDLE_VALUE;
    error = 0;
    if (!::DuplicateHandle(::GetCurrentProcess(), handleOf(held.handle_), ::GetCurrentProcess(),
                           &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        error = LastError();
        return File();
    }
    File file(fromHandle(copy));
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(copy, start, nullptr, FILE_BEGIN)) {
        error = LastError();
        file.close();
    }
    return file;
}

}  // namespace kit::os
