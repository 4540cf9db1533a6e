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

File::~File()
{
    close();
}

File::File(File &&other) noexcept
    : handle_(other.handle_)
    , mode_(other.mode_)
{
    other.handle_ = -1;
}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        close();
        handle_ = other.handle_;
        mode_ = other.mode_;
        other.handle_ = -1;
    }
    return *this;
}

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

std::int64_t File::read(char *into, std::size_t size) noexcept
{
    DWORD got = 0;
    if (!::ReadFile(handleOf(handle_), into, static_cast<DWORD>(std::min(size, kMaxChunk)), &got,
                    nullptr))
        return -1;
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

bool File::flush() noexcept
{
    return ::FlushFileBuffers(handleOf(handle_)) != 0;
}

std::int64_t File::size() const noexcept
{
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(handleOf(handle_), &size) ? size.QuadPart : -1;
}

bool IsRegularFile(const std::string &path)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_DEVICE);
}

void RemoveFile(const std::string &path) noexcept
{
    ::DeleteFileW(wide(path).c_str());
}

File OpenToRead(const std::string &path, int &error)
{
    // Others may read too (FILE_SHARE_READ) but nobody may write while we hold it; a program
    // that has it open for writing makes this fail with a sharing violation.
    File file(fromHandle(::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
    error = 0;
    if (!file.isOpen()) {
        error = LastError();
        return file;
    }
    // A device or a pipe is no data file.
    if (::GetFileType(handleOf(file.handle_)) != FILE_TYPE_DISK) {
        error = ERROR_ACCESS_DENIED;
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
    if (::GetFileType(handleOf(file.handle_)) != FILE_TYPE_DISK ||
        (::GetFileInformationByHandle(handleOf(file.handle_), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))) {
        error = ERROR_ACCESS_DENIED;
        file.close();
    }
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

}  // namespace kit::os
