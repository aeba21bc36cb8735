// The main window of a cashier mode whose own window is not part of this build: it says so, keeps the
// connection alive and asks to reconnect like every main window, and "退出系统" ends the run.
#pragma once

#include <QDialog>

namespace App {

class CVelmarindoApp;

class PlaceholderMainWindow final : public QDialog {
    Q_OBJECT
public:
    PlaceholderMainWindow(CVelmarindoApp& app, int cashierMode, QWidget* parent = nullptr);

    // The chooser's caption of a mode.
    [[nodiscard]] static QString modeCaption(int cashierMode);
};

}  // namespace App
