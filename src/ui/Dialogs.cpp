/*
 * Asks the user for a folder or a file and shows message boxes, each call blocking until its
 * window is closed. Paths cross to Qt and back as bytes in the locale's encoding. A start path
 * that would not survive that round trip is first shortened by NameableByQt, and an empty answer
 * from Qt becomes nullopt.
 */
#include "ui/Dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace qtui {

std::filesystem::path PathFromQt(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(
        std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString PathToQt(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

namespace {

// `path`, or the nearest folder above it that Qt can name exactly, so that
// a dialog starts where it should and not in some other folder.
std::filesystem::path NameableByQt(std::filesystem::path path) {
    // In a UTF-8 locale "/srv/\xff/a.dat" and then "/srv/\xff" come back changed, so "/srv" is
    // returned.
    while (!path.empty() && PathFromQt(PathToQt(path)) != path) {
        // The root is its own parent; giving up there keeps the loop from running forever.
        if (path == path.parent_path()) return {};
        path = path.parent_path();
    }
    return path;
}

}  // namespace

std::optional<std::filesystem::path> QtDialogs::ChooseFolder(QWidget* owner, const QString& title,
                                                             const std::filesystem::path& start) {
    const QString folder =
        QFileDialog::getExistingDirectory(owner, title, PathToQt(NameableByQt(start)));
    if (folder.isEmpty()) return std::nullopt;
    return PathFromQt(folder);
}

std::optional<std::filesystem::path> QtDialogs::ChooseDataFile(
    QWidget* owner, const behaviour::OpenFileRequest& request) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile: a typed name of a missing file is accepted; the load reports it.
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name "Data" with the pattern "*.dat" gives "Data (*.dat)", the form from which Qt takes
    // the pattern.
    dialog.setNameFilter(QString::fromStdString(request.filterName + " (" + request.pattern + ")"));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    dialog.setSizeGripEnabled(true);
    const std::filesystem::path start = NameableByQt(request.start);
    // A shortened start names a folder above the one asked for, so it is opened as a folder; an
    // unchanged path that is no folder is preselected as a file.
    if (start != request.start || std::filesystem::is_directory(start))
        dialog.setDirectory(PathToQt(start));
    else
        dialog.selectFile(PathToQt(start));
    // The list is tested as well because constFirst needs at least one entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return PathFromQt(dialog.selectedFiles().constFirst());
}

namespace {

void ShowBox(QMessageBox::Icon icon, QWidget* owner, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);  // file names are not markup
    box.exec();
}

}  // namespace

void QtDialogs::ShowError(QWidget* owner, const QString& title, const QString& text) {
    ShowBox(QMessageBox::Critical, owner, title, text);
}

void QtDialogs::ShowNotice(QWidget* owner, const QString& title, const QString& text) {
    ShowBox(QMessageBox::Information, owner, title, text);
}

}  // namespace qtui
