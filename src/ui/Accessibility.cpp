#include "ui/Accessibility.h"

#include "ui/FileList.h"
#include "ui/LargeTextView.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace qtui {
namespace {

// The main window: a frame whose children are the controls it shows, so
// that of the two text views only the one in use is met.
class FrameInterface final : public QAccessibleWidget {
public:
    explicit FrameInterface(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(Shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> shown = Shown();
        return index >= 0 && index < shown.size()
                   ? QAccessible::queryAccessibleInterface(shown[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? static_cast<int>(Shown().indexOf(qobject_cast<QWidget*>(child->object())))
                     : -1;
    }

private:
    QList<QWidget*> Shown() const {
        QList<QWidget*> shown;
        for (QObject* child : widget()->children())
            if (auto* control = qobject_cast<QWidget*>(child);
                control && !control->isWindow() && !control->isHidden())
                shown << control;
        return shown;
    }
};

// Qt 6.4 (Debian 12's) puts places on the bus as it lays them out, where
// screen readers and magnifiers expect the screen's pixels: every widget's
// interface goes through this one, which scales them.
class ScaledInterface final : public QAccessibleInterface {
public:
    explicit ScaledInterface(QAccessibleInterface* inner)
        : inner_(inner), innerId_(QAccessible::uniqueId(inner)) {}
    ~ScaledInterface() override { QAccessible::deleteAccessibleInterface(innerId_); }

    bool isValid() const override { return inner_->isValid(); }
    QObject* object() const override { return inner_->object(); }
    QWindow* window() const override { return inner_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        return inner_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return inner_->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint laidOut = FromScreenPixels(QPoint(x, y), window());
        return inner_->childAt(laidOut.x(), laidOut.y());
    }
    QAccessibleInterface* parent() const override { return inner_->parent(); }
    QAccessibleInterface* child(int index) const override { return inner_->child(index); }
    int childCount() const override { return inner_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return inner_->indexOfChild(child);
    }
    QString text(QAccessible::Text kind) const override { return inner_->text(kind); }
    void setText(QAccessible::Text kind, const QString& text) override {
        inner_->setText(kind, text);
    }
    QRect rect() const override { return ToScreenPixels(inner_->rect(), window()); }
    QAccessible::Role role() const override { return inner_->role(); }
    QAccessible::State state() const override { return inner_->state(); }
    QColor foregroundColor() const override { return inner_->foregroundColor(); }
    QColor backgroundColor() const override { return inner_->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return inner_->interface_cast(type);
    }

private:
    QAccessibleInterface* inner_;  // registered, and deleted with this one
    QAccessible::Id innerId_;
};

// Set while the interface that a ScaledInterface wraps is made.
bool makingInner = false;

QAccessibleInterface* MakeOwnInterface(const QString& className, QWidget* widget) {
    // A plain widget as a window would be a filler; the main window is a frame.
    if (className == QLatin1String("qtui::TForm1")) return new FrameInterface(widget);
    if (className == QLatin1String("qtui::FileList"))
        return static_cast<FileList*>(widget)->NewAccessibleInterface();
    if (className == QLatin1String("qtui::LargeTextView"))
        return static_cast<LargeTextView*>(widget)->NewAccessibleInterface();
    return nullptr;
}

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (makingInner) return MakeOwnInterface(className, widget);
    // Asked first for the most derived class: the interface that Qt or we
    // would make, registered for the widget, then wrapped.
    makingInner = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(widget);
    makingInner = false;
    return inner ? new ScaledInterface(inner) : nullptr;
}

// Qt's positions keep each screen's top left as it is and scale from there.
struct Scaling {
    QPoint origin;
    qreal factor;
};

Scaling ScalingOf(const QWindow* window) {
    const QScreen* screen =
        window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return {{}, 1};
    return {screen->geometry().topLeft(),
            window ? window->devicePixelRatio() : screen->devicePixelRatio()};
}

int Scaled(int value, qreal factor) {
    return static_cast<int>(std::lround(value * factor));
}

}  // namespace

QRect ToScreenPixels(const QRect& laidOut, const QWindow* window) {
    if (laidOut.isEmpty()) return laidOut;
    const Scaling scaling = ScalingOf(window);
    const QPoint from = laidOut.topLeft() - scaling.origin;
    return {
        scaling.origin + QPoint(Scaled(from.x(), scaling.factor), Scaled(from.y(), scaling.factor)),
        QSize(Scaled(laidOut.width(), scaling.factor), Scaled(laidOut.height(), scaling.factor))};
}

QPoint FromScreenPixels(QPoint pixels, const QWindow* window) {
    const Scaling scaling = ScalingOf(window);
    const QPoint from = pixels - scaling.origin;
    return scaling.origin +
           QPoint(Scaled(from.x(), 1 / scaling.factor), Scaled(from.y(), 1 / scaling.factor));
}

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(&MakeInterface);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace qtui
