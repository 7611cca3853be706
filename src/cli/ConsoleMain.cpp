// The Windows console program: the command line without the window.
#include "cli/Arguments.h"
#include "cli/CommandLine.h"
#include "cli/NativeConsole.h"

// Having no window to start, it turns a window request, such as no arguments or a lone path, into
// a usage error before RunCommand sees it.
int wmain(int argc, wchar_t** argv) {
    cli::Invocation invocation = cli::ParseCommandLine(cli::NarrowArguments(argc, argv));
    if (invocation.kind == cli::Invocation::Kind::Window) {
        invocation.kind = cli::Invocation::Kind::UsageError;
        invocation.problem = "a command is needed; the window is tullor-names.exe";
    }
    cli::NativeConsole console;
    return cli::RunCommand(invocation, console);
}
