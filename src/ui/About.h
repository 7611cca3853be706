// TForm3, the About window: the program's name, version and build date.
// A click anywhere on it closes it.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TForm3;
}

namespace qtui {

class TForm3 : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* mainWindow = nullptr);
    ~TForm3() override;

    // Centres the window on `mainWindow` and shows it modally.
    void ShowCentredOn(const QWidget& mainWindow);

    void FormClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<Ui::TForm3> ui;
};

}  // namespace qtui
