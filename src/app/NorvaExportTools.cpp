// The program body: the application, the main window, the event loop.
#include <QApplication>

#include "app/FFMain.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Its creation runs the whole start-up; it stays the main window until the program ends.
    auto* form = new norva::TFMain();
    form->show();
    int result = QApplication::exec();
    delete form;
    return result;
}
