// TForm2, the duplicate correction dialog: asks which character both
// initials of a name should become when they are the same.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class TForm2;
}

namespace qtui {

class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* mainWindow = nullptr);
    ~TForm2() override;

    // Shows `name` and the duplicate `initial`, waits until the dialog is
    // closed and returns what the field holds, as UTF-8.
    std::string Resolve(const std::string& name, char initial);

    void Button2Click();

protected:
    // Neither Enter nor Escape closes the dialog; only "Go" (by a click, or
    // Space or Enter while it has the focus) and the close box do.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TForm2> ui;
    QWidget* mainWindow_;
};

}  // namespace qtui
