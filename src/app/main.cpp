#include "app/Application.h"
#include "behaviour/ErrorGuard.h"
#include "behaviour/FrontEnd.h"
#include "platform/Dialogs.h"
#include "ui/Home.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Qt aborts when it finds no display; say what to do instead.
bool HasDisplay() {
#if defined(Q_OS_LINUX)
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("QT_QPA_PLATFORM") != nullptr;
#else
    return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fputs(
            "Tullor Names Utility needs a display, and none was found (DISPLAY is not set).\n"
            "Start it from a desktop session, or under a virtual display with:\n"
            "  xvfb-run -a build/src/app/tullor-names\n",
            stderr);
        return 0;
    }

    platform::QtDialogs dialogs;
    behaviour::RunGuarded(
        [&] {
            TApplication application(argc, argv, dialogs);
            behaviour::RunGuarded(
                [&] {
                    TForm1 form1(dialogs);
                    form1.show();
                    TApplication::exec();
                },
                [&](const std::string& text) { application.ShowError(text); });
        },
        [](const std::string&) {
            // No application object to show a box with; the exit code stays 0.
            std::fprintf(stderr, "%s could not start.\n", behaviour::kApplicationTitle);
        });
    return 0;
}
