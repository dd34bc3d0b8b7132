// The start-up benchmark's reference: the least a Qt Widgets program does to show a window with
// a line of text (so fonts are loaded as in any real window), reporting its first paint as
// qxprov does (app/FirstPaint.h).

#include "app/FirstPaint.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    app::FirstPaintExit::InstallIfAsked();
    QLabel window(QStringLiteral("Puts a launch monitor on a Wi-Fi network over Bluetooth LE."));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
