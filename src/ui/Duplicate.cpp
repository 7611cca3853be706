#include "ui/Duplicate.h"

#include "correction/Encoding.h"
#include "ui/Text.h"
#include "ui/Windows.h"
#include "ui_Duplicate.h"

#include <QKeyEvent>
#include <QValidator>

#include <optional>

namespace qtui {

namespace {

std::optional<char> ReplyByte(QChar c) {
    return correction::ReplyByteOf(c.unicode());
}

// Lets through only characters that may be a reply's byte, so that the
// reply can always be written back.
class ReplyCharValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        for (const QChar c : input)
            if (!ReplyByte(c)) return Invalid;
        return Acceptable;
    }
};

}  // namespace

TForm2::TForm2(QWidget* mainWindow)
    : QDialog(mainWindow), ui(std::make_unique<Ui::TForm2>()), mainWindow_(mainWindow) {
    ui->setupUi(this);
    qtui::SetFixedFrame(*this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    ui->Edit1->setValidator(new ReplyCharValidator(ui->Edit1));
    // Screen readers name the reply and the name by their labels.
    ui->Label2->setBuddy(ui->Edit1);
    ui->Label3->setBuddy(ui->Label4);
    ui->Label3->adjustSize();
    ui->Label2->adjustSize();
    ui->Button2->setDefault(false);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

TForm2::~TForm2() = default;

std::string TForm2::Resolve(const std::string& name, char initial) {
    const QString duplicate = qtui::DecodeData(std::string_view(&initial, 1));
    ui->Label1->setText(QStringLiteral("Duplicate Char: ") + duplicate);
    ui->Label1->adjustSize();
    ui->Edit1->setText(duplicate);
    ui->Edit1->selectAll();
    ui->Label4->setText(qtui::DecodeData(name));
    qtui::CentreOver(*this, mainWindow_);
    exec();

    return ui->Edit1->text().toStdString();
}

void TForm2::Button2Click() {
    close();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // As any focused button: "Go" is no default button, so Enter
            // comes here from it.
            if (focusWidget() == ui->Button2) ui->Button2->click();
            event->accept();
            return;
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace qtui
