/*
 * Runs the folder, file and error dialogs on Qt, each blocking until the user has answered. Paths
 * enter Qt through PathToQt and come back through PathFromQt, and a cancelled choice becomes
 * nullopt.
 */
#include "platform/Dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace platform {

std::filesystem::path PathFromQt(const QString& path) {
    // Encodes as Qt does for its own file calls, so the bytes name the same file for
    // std::filesystem.
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString PathToQt(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::optional<std::filesystem::path> QtDialogs::ChooseFolder(QWidget* owner, const QString& title,
                                                             const std::filesystem::path& start) {
    const QString folder = QFileDialog::getExistingDirectory(owner, title, PathToQt(start));
    // Qt reports a cancelled folder choice as an empty string.
    if (folder.isEmpty()) return std::nullopt;
    return PathFromQt(folder);
}

std::optional<std::filesystem::path> QtDialogs::ChooseDataFile(QWidget* owner,
                                                               const OpenFileRequest& request) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile: a typed name of a missing file is accepted; the load reports it.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt takes the pattern from inside the parentheses, as in "Data (*.dat)".
    dialog.setNameFilter(request.filterName + " (" + request.pattern + ")");
    // Qt adds this to a typed name that has no suffix.
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setSizeGripEnabled(true);
    const QString start = PathToQt(request.start);
    // A folder is opened itself; for other paths the name is preselected within its folder.
    if (std::filesystem::is_directory(request.start))
        dialog.setDirectory(start);
    else
        dialog.selectFile(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return PathFromQt(dialog.selectedFiles().constFirst());
}

void QtDialogs::ShowError(QWidget* owner, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace platform
