// The window program, which "tullor-names" starts in its own place when a
// window is wanted (main.cpp), so that the commands never load Qt.
#include "app/Application.h"
#include "app/Start.h"
#include "behaviour/ErrorGuard.h"
#include "behaviour/FrontEnd.h"
#include "cli/CommandLine.h"
#include "ui/Dialogs.h"
#include "ui/Home.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

// A run that never showed the main window did not succeed: it says why on
// stderr and ends with EXIT_FAILURE. Once the window is up, the exit code is 0.
namespace {

const char* g_programPath = "tullor-names";
std::atomic<bool> g_mainWindowShown{false};  // Qt may report from any thread
QtMessageHandler g_qtMessageHandler = nullptr;

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

bool HasDisplay() {
#if defined(Q_OS_LINUX)
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

// The setting Qt went by, for the message: the platform asked for by name
// first, then the displays.
QByteArray DisplayAsked() {
    for (const char* variable : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        if (IsSet(variable)) return QByteArray(variable) + '=' + std::getenv(variable);
    }
    return "no display set";
}

void PrintHowToStart(const char* problem) {
    std::fprintf(stderr,
                 "%s could not start: %s.\n"
                 "It needs a display: start it from a desktop session, or under a virtual display "
                 "with:\n"
                 "  xvfb-run -a %s\n"
                 "(xvfb-run comes with Debian's xvfb package: apt-get install xvfb xauth, as "
                 "root)\n"
                 "To fix files without a window, see: %s --help\n",
                 behaviour::kApplicationTitle, problem, g_programPath, g_programPath);
}

// Qt aborts when it cannot open its platform: a DISPLAY that is set but not
// served, or no usable platform plugin. Before the main window is up that is
// a failed start, so it ends with advice and a failure status, not a core dump.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && !g_mainWindowShown) {
        const QByteArray problem = "no display could be opened (" + DisplayAsked() + ")";
        PrintHowToStart(problem.constData());
        std::fprintf(stderr, "Qt reported: %s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
        // Nothing is half-built worth tearing down: leave without destructors.
        std::_Exit(EXIT_FAILURE);
    }
    g_qtMessageHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') g_programPath = argv[0];
    // Everything but the window is done before any Qt object exists, so it
    // needs no display; started by hand with a command, it runs it too.
    const cli::Invocation invocation = ParseArguments(argc, argv);
    if (invocation.kind != cli::Invocation::Kind::Window) return RunCommand(invocation);
    if (!HasDisplay()) {
        PrintHowToStart("no display was found (DISPLAY is not set)");
        return EXIT_FAILURE;
    }
    g_qtMessageHandler = qInstallMessageHandler(OnQtMessage);

    qtui::QtDialogs dialogs;
    behaviour::RunGuarded(
        [&] {
            // Qt sees only the program's name: the arguments are ours.
            int qtArgc = std::min(argc, 1);
            TApplication application(qtArgc, argv, dialogs);
            behaviour::RunGuarded(
                [&] {
                    qtui::TForm1 form1(dialogs, invocation.start);
                    form1.show();
                    g_mainWindowShown = true;
                    TApplication::exec();
                },
                [&](const std::string& text) { application.ShowError(text); });
        },
        [](const std::string&) {
            // No application object to show a box with.
            std::fprintf(stderr, "%s could not start.\n", behaviour::kApplicationTitle);
        });
    return g_mainWindowShown ? EXIT_SUCCESS : EXIT_FAILURE;
}
