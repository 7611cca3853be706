#include "cli/NativeConsole.h"

#include "correction/Encoding.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <streambuf>
#include <string_view>

namespace cli {
namespace {

// Ctrl-C and Ctrl-Break end a run with the status a shell gives a program
// ended by an interrupt; closing the console, logging off or shutting down
// with that of a termination. Both are positive, so that a batch file's
// "if errorlevel 1" sees them (the system's own 0xC000013A does not).
constexpr int kInterrupted = 130;
constexpr int kTerminated = 143;

std::atomic<int> g_stopStatus{0};
HANDLE g_stopEvent = nullptr;  // set once a stop was asked for

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnControlEvent(DWORD event) {
    int status = 0;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            status = kInterrupted;
            break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            status = kTerminated;
            break;
        default:
            return FALSE;
    }
    int none = 0;
    g_stopStatus.compare_exchange_strong(none, status);
    SetEvent(g_stopEvent);
    // After a close the system ends the process as soon as this returns:
    // wait instead, so the main thread finishes the file being saved and
    // ends the process itself (the system allows a few seconds).
    if (status == kTerminated) Sleep(INFINITE);
    return TRUE;
}

bool IsConsole(HANDLE handle, DWORD* mode = nullptr) {
    DWORD ignored = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, mode ? mode : &ignored) != 0;
}

// A standard stream: UTF-8 text written as UTF-16 to a console, so every
// character shows whatever the console's code page; bytes as they are to a
// pipe or a file.
class HandleBuffer final : public std::streambuf {
public:
    explicit HandleBuffer(DWORD which)
        : handle_(GetStdHandle(which)), console_(IsConsole(handle_)) {}
    ~HandleBuffer() override { Write(pending_.size()); }
    HandleBuffer(const HandleBuffer&) = delete;
    HandleBuffer& operator=(const HandleBuffer&) = delete;

    bool console() const { return console_; }
    HANDLE handle() const { return handle_; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_ += traits_type::to_char_type(c);
        if (pending_.size() >= kBatch) Write(correction::WholeUtf8Length(pending_));
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        pending_.append(text, static_cast<std::size_t>(size));
        if (pending_.size() >= kBatch) Write(correction::WholeUtf8Length(pending_));
        return size;
    }
    int sync() override { return Write(pending_.size()) ? 0 : -1; }

private:
    static constexpr std::size_t kBatch = 1 << 14;

    bool Write(std::size_t size) {
        const std::string_view bytes(pending_.data(), size);
        const bool written = console_ ? ToConsole(correction::Utf16FromUtf8(bytes)) : ToFile(bytes);
        pending_.erase(0, size);
        return written;
    }
    bool ToConsole(const std::wstring& text) {
        for (std::size_t at = 0; at < text.size();) {
            DWORD done = 0;
            const auto count = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 1 << 14));
            if (!WriteConsoleW(handle_, text.data() + at, count, &done, nullptr) || done == 0)
                return false;
            at += done;
        }
        return true;
    }
    bool ToFile(std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            DWORD done = 0;
            const auto count =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1 << 20));
            if (!WriteFile(handle_, bytes.data() + at, count, &done, nullptr) || done == 0)
                return false;
            at += done;
        }
        return true;
    }

    HANDLE handle_;
    bool console_;
    std::string pending_;
};

// A console's output mode with escape sequences on, while it lives: the
// progress line redraws itself with them. False when the console takes
// none (before Windows 10), and then no progress is drawn.
class EscapesOn {
public:
    explicit EscapesOn(const HandleBuffer& stream) : handle_(stream.handle()) {
        if (!IsConsole(handle_, &previous_)) return;
        on_ = SetConsoleMode(handle_, previous_ | ENABLE_PROCESSED_OUTPUT |
                                          ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
    ~EscapesOn() {
        if (on_) SetConsoleMode(handle_, previous_);
    }
    EscapesOn(const EscapesOn&) = delete;
    EscapesOn& operator=(const EscapesOn&) = delete;
    explicit operator bool() const { return on_; }

private:
    HANDLE handle_;
    DWORD previous_ = 0;
    bool on_ = false;
};

// The line typed on the console, without its ending, read as UTF-16; nothing
// when the read was broken off or failed.
std::optional<std::wstring> ReadConsoleLine(HANDLE input) {
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    SetConsoleMode(input, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    std::wstring typed;
    bool ended = false;
    while (typed.find(L'\n') == std::wstring::npos) {
        wchar_t chunk[256];
        DWORD got = 0;
        if (!ReadConsoleW(input, chunk, static_cast<DWORD>(std::size(chunk)), &got, nullptr) ||
            got == 0) {
            ended = true;  // Ctrl-C breaks a read off this way
            break;
        }
        typed.append(chunk, got);
    }
    SetConsoleMode(input, mode);
    if (ended) return std::nullopt;
    typed.erase(typed.find(L'\n'));
    if (!typed.empty() && typed.back() == L'\r') typed.pop_back();
    return typed;
}

}  // namespace

struct NativeConsole::Streams {
    HandleBuffer outBuffer{STD_OUTPUT_HANDLE};
    HandleBuffer errBuffer{STD_ERROR_HANDLE};
    std::ostream out{&outBuffer};
    std::ostream err{&errBuffer};
    EscapesOn outEscapes{outBuffer};
    EscapesOn errEscapes{errBuffer};
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
};

NativeConsole::NativeConsole() : streams_(std::make_unique<Streams>()) {
    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

NativeConsole::~NativeConsole() {
    SetConsoleCtrlHandler(OnControlEvent, FALSE);
    streams_->out.flush();
    streams_->err.flush();
}

std::ostream& NativeConsole::Out() {
    return streams_->out;
}

std::ostream& NativeConsole::Err() {
    return streams_->err;
}

bool NativeConsole::ErrIsTerminal() const {
    return static_cast<bool>(streams_->errEscapes);
}

bool NativeConsole::OutIsTerminal() const {
    return streams_->outBuffer.console();
}

bool NativeConsole::CanAsk() const {
    return IsConsole(streams_->input);
}

std::optional<std::string> NativeConsole::Ask(const std::string& question) {
    streams_->out.flush();
    streams_->err << question << std::flush;
    std::optional<std::wstring> typed;
    if (!StopRequested()) typed = ReadConsoleLine(streams_->input);
    // The handler runs on a thread of its own: a read broken off by Ctrl-C
    // may return before it has set the flag.
    if (!typed) WaitForSingleObject(g_stopEvent, 1000);
    if (StopRequested()) {
        streams_->err << '\n' << std::flush;
        return std::nullopt;
    }
    // Ctrl-Z at the start of a line ends the input, as in any console program.
    if (!typed || (!typed->empty() && typed->front() == L'\x1A')) return std::nullopt;
    return correction::Utf8FromUtf16(*typed, correction::UnpairedSurrogate::Kept);
}

bool NativeConsole::StopRequested() const {
    return g_stopStatus.load() != 0;
}

int NativeConsole::Stop() {
    streams_->out.flush();
    streams_->err.flush();
    return g_stopStatus.load();
}

std::chrono::steady_clock::time_point NativeConsole::Now() const {
    return std::chrono::steady_clock::now();
}

}  // namespace cli
