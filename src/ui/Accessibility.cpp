#include "ui/Accessibility.h"

#include "ui/FileList.h"
#include "ui/LargeTextView.h"

#include <QAccessibleWidget>

namespace qtui {
namespace {

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    // A plain widget as a window would be a filler; the main window is a frame.
    if (className == QLatin1String("qtui::TForm1"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("qtui::FileList"))
        return static_cast<FileList*>(widget)->NewAccessibleInterface();
    if (className == QLatin1String("qtui::LargeTextView"))
        return static_cast<LargeTextView*>(widget)->NewAccessibleInterface();
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(&MakeInterface);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace qtui
