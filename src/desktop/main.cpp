#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label("QORSA 2");
    label.show();
    return app.exec();
}
