/*
 * Fills a fixed-size modal dialog and closes it on a left click. A click on one of the five child
 * controls arrives through eventFilter, one on the background through mouseReleaseEvent, and both
 * end in FormClick. The constructor runs setupUi first, since that creates the controls that get
 * their text, picture and filter after it.
 */
#include "ui/About.h"

#include "tullor/Version.h"
#include "ui/Windows.h"
#include "ui_About.h"

#include <QMouseEvent>

namespace qtui {

TForm3::TForm3(QWidget* mainWindow) : QDialog(mainWindow), ui(std::make_unique<Ui::TForm3>()) {
    ui->setupUi(this);
    qtui::SetFixedFrame(*this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    ui->Label2->setText(QStringLiteral("Version ") + QString::fromLatin1(tullor::kShownVersion));
    ui->Image1->setPixmap(qtui::ProgramIcon().pixmap(ui->Image1->size()));
    for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3}) label->adjustSize();
    // Every control closes the window as its background does.
    for (QWidget* control : {static_cast<QWidget*>(ui->Image1), static_cast<QWidget*>(ui->Label1),
                             static_cast<QWidget*>(ui->Label2), static_cast<QWidget*>(ui->Label3),
                             static_cast<QWidget*>(ui->Label4)})
        control->installEventFilter(this);
}

// Defined here, where Ui::TForm3 is a complete type, as unique_ptr needs to delete it.
TForm3::~TForm3() = default;

void TForm3::ShowCentredOn(const QWidget& mainWindow) {
    qtui::CentreOver(*this, &mainWindow);
    exec();
}

void TForm3::FormClick() {
    close();
}

namespace {
bool IsClick(const QEvent* event) {
    return event->type() == QEvent::MouseButtonRelease &&
           static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}
}  // namespace

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (IsClick(event)) {
        FormClick();
        // Consumed here, so the release does not go on to the dialog's mouseReleaseEvent and call
        // FormClick a second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm3::mouseReleaseEvent(QMouseEvent* event) {
    if (IsClick(event)) FormClick();
    QDialog::mouseReleaseEvent(event);
}

}  // namespace qtui
