// The platform's own dialogs: the folder browser, the file-open dialog and
// the error box. Windows reach them through this interface so that tests
// can answer in their place.
#pragma once

#include "behaviour/FrontEnd.h"

#include <QString>

#include <filesystem>
#include <optional>

class QWidget;

namespace qtui {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The chosen folder, or nothing when the user cancels.
    virtual std::optional<std::filesystem::path> ChooseFolder(
        QWidget* owner, const QString& title, const std::filesystem::path& start) = 0;

    // The chosen file, which need not exist; nothing when the user cancels.
    virtual std::optional<std::filesystem::path> ChooseDataFile(
        QWidget* owner, const behaviour::OpenFileRequest& request) = 0;

    // An application-modal box with the error icon and one OK button.
    virtual void ShowError(QWidget* owner, const QString& title, const QString& text) = 0;

    // A box modal to `owner` with the information icon and one OK button.
    virtual void ShowNotice(QWidget* owner, const QString& title, const QString& text) = 0;
};

// The real dialogs on Qt.
class QtDialogs final : public Dialogs {
public:
    std::optional<std::filesystem::path> ChooseFolder(QWidget* owner, const QString& title,
                                                      const std::filesystem::path& start) override;
    std::optional<std::filesystem::path> ChooseDataFile(
        QWidget* owner, const behaviour::OpenFileRequest& request) override;
    void ShowError(QWidget* owner, const QString& title, const QString& text) override;
    void ShowNotice(QWidget* owner, const QString& title, const QString& text) override;
};

// Paths to and from Qt. Qt's own dialogs cannot name a path that is not
// valid in the locale's encoding; such bytes do not survive the way back.
std::filesystem::path PathFromQt(const QString& path);
QString PathToQt(const std::filesystem::path& path);

}  // namespace qtui
