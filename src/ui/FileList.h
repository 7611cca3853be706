// CheckListBox1, the file list: one entry a data file, each with a check
// box. Screen readers meet its entries as check boxes that show whether
// they are ticked, and tick them through the check box's action.
#pragma once

#include <QAccessible>
#include <QListWidget>

#include <vector>

namespace qtui {

class FileList final : public QListWidget {
    Q_OBJECT

public:
    explicit FileList(QWidget* parent = nullptr);
    ~FileList() override;

    // The accessible interface of entry `row`, or null past the last; each
    // lives until the entries change.
    QAccessibleInterface* Entry(int row);
    // The list's own, for the accessibility factory.
    QAccessibleInterface* NewAccessibleInterface();

private:
    void ForgetEntries();
    void EntryChanged(QListWidgetItem* item);
    void CurrentChanged(QListWidgetItem* item);

    std::vector<QAccessible::Id> entries_;
};

}  // namespace qtui
