/*
 * Presents each row of a checkable list widget to screen readers as a check box of its own.
 * ListInterface answers for the list and gets its children from FileList::Entry, which makes an
 * EntryInterface when a row is first asked for and keeps its accessibility id in entries_. An
 * entry knows its row by number alone, so FileList drops the whole cache when rows come or go. A
 * changed tick or current row comes back through the list's signals and goes out as an
 * accessibility event on the matching entry.
 */
#include "ui/FileList.h"

#include "ui/Accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <optional>

namespace qtui {
namespace {

// One entry: a check box named by the file, ticked by its toggle action.
class EntryInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    EntryInterface(FileList& list, int row) : list_(&list), row_(row) {}

    bool isValid() const override { return Item() != nullptr; }
    // A list item is no QObject, so Qt cannot find this interface through one; the id it gets in
    // Entry stands for it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && Item() ? Item()->text() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const QListWidgetItem* item = Item();
        if (!item) {
            // The interface can be asked after its row or list is gone; it then reports itself
            // invalid instead of reading a missing item.
            state.invalid = true;
            return state;
        }
        state.checkable = true;
        state.checked = item->checkState() == Qt::Checked;
        state.focusable = true;
        state.focused = list_->hasFocus() && list_->currentItem() == item;
        state.selectable = true;
        state.selected = item->isSelected();
        return state;
    }
    QRect rect() const override {
        const QListWidgetItem* item = Item();
        if (!item) return {};
        // Not wrapped as the widgets' interfaces are (ui/Accessibility.h).
        const QRect local = list_->visualItemRect(item);
        // visualItemRect counts from the viewport's corner, so the viewport, not the list with its
        // frame, maps it to the screen.
        return ToScreenPixels(QRect(list_->viewport()->mapToGlobal(local.topLeft()), local.size()),
                              window());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // Its row, if it is an entry of `list`.
    std::optional<int> RowIn(const FileList& list) const {
        if (list_ != &list || row_ >= list.count()) return std::nullopt;
        return row_;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override {
        QListWidgetItem* item = Item();
        if (!item || action != toggleAction()) return;
        // This fires itemChanged, so EntryChanged reports the new tick just as it does after a
        // click.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

private:
    // Looked up at each call, so no item pointer is kept that could dangle; null once the list is
    // destroyed or the row is out of range.
    QListWidgetItem* Item() const { return list_ ? list_->item(row_) : nullptr; }

    QPointer<FileList> list_;
    int row_;
};

// The list: its entries are its children, not the widgets it is made of.
class ListInterface final : public QAccessibleWidget {
public:
    explicit ListInterface(FileList* list) : QAccessibleWidget(list, QAccessible::List) {}

    int childCount() const override { return List().count(); }
    QAccessibleInterface* child(int index) const override { return List().Entry(index); }
    // From the entry itself: comparing it with every row's would make an
    // entry for each, in a list that can hold thousands.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* entry = dynamic_cast<const EntryInterface*>(child);
        return entry ? entry->RowIn(List()).value_or(-1) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint point = List().viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = List().indexAt(point);
        return index.isValid() ? List().Entry(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        // With no current entry currentRow is -1, which Entry turns into null.
        return List().hasFocus() ? List().Entry(List().currentRow()) : nullptr;
    }

private:
    FileList& List() const { return *static_cast<FileList*>(widget()); }
};

}  // namespace

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    // Each entry is bound to a row number, which may mean another file once rows are added or
    // removed.
    connect(model(), &QAbstractItemModel::modelReset, this, &FileList::ForgetEntries);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &FileList::ForgetEntries);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &FileList::ForgetEntries);
    connect(this, &QListWidget::itemChanged, this, &FileList::EntryChanged);
    connect(this, &QListWidget::currentItemChanged, this, &FileList::CurrentChanged);
}

FileList::~FileList() {
    // The list's own destructors empty it after this one: no signal of
    // theirs may reach a FileList that is gone.
    disconnect(model(), nullptr, this, nullptr);
    disconnect(this, nullptr, this, nullptr);
    // Destroying the vector would drop only the ids; the interfaces stay registered until they are
    // deleted by id.
    ForgetEntries();
}

QAccessibleInterface* FileList::Entry(int row) {
    if (row < 0 || row >= count()) return nullptr;
    // An id of 0 marks a row not asked for yet. With three files and an empty cache, Entry(1)
    // first makes it {0, 0, 0}, then registers one interface and leaves {0, id, 0}; later calls
    // for row 1 return that same interface.
    if (entries_.size() != static_cast<std::size_t>(count())) {
        ForgetEntries();
        entries_.resize(static_cast<std::size_t>(count()), 0);
    }
    QAccessible::Id& id = entries_[static_cast<std::size_t>(row)];
    if (id == 0) id = QAccessible::registerAccessibleInterface(new EntryInterface(*this, row));
    return QAccessible::accessibleInterface(id);
}

void FileList::ForgetEntries() {
    for (const QAccessible::Id id : entries_)
        if (id != 0) QAccessible::deleteAccessibleInterface(id);
    entries_.clear();
}

void FileList::EntryChanged(QListWidgetItem* item) {
    QAccessibleInterface* entry = QAccessible::isActive() ? Entry(row(item)) : nullptr;
    if (!entry) return;
    QAccessible::State changed;
    // The flag says which state changed, not its new value, so it is set for unticking too; the
    // value comes from the entry's state().
    changed.checked = true;
    QAccessibleStateChangeEvent event(entry, changed);
    QAccessible::updateAccessibility(&event);
}

void FileList::CurrentChanged(QListWidgetItem* item) {
    // Without the keyboard focus in the list, a focus event would draw the reader away from the
    // control that has it.
    QAccessibleInterface* entry =
        QAccessible::isActive() && hasFocus() ? Entry(row(item)) : nullptr;
    if (!entry) return;
    QAccessibleEvent event(entry, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

QAccessibleInterface* FileList::NewAccessibleInterface() {
    return new ListInterface(this);
}

}  // namespace qtui
