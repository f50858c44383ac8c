// The bare baseline of a process start: a QGuiApplication made and the
// process ended, nothing else.
#include <QGuiApplication>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    return 0;
}
