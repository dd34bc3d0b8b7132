// The command line's start-up reference: the least a Qt console program does, a
// QCoreApplication that prints a line and exits.

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTextStream(stdout) << "QX-1047\n";
    return 0;
}
