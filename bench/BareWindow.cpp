// The bare toolkit program the start-up benchmark compares the real program with: one window of
// the main form's size and place holding the same widgets (a table of 6 rows of 3 columns, nine
// tool buttons, a push button), built directly with the toolkit and no data behind it.
#include <QApplication>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare window");
    window.setGeometry(192, 114, 775, 513);

    QStandardItemModel model(6, 3);
    model.setHorizontalHeaderLabels({"ShipperID", "CompanyName", "Phone"});
    for (int row = 0; row < 6; ++row) {
        model.setItem(row, 0, new QStandardItem(QString::number(row + 1)));
        model.setItem(row, 1, new QStandardItem(QString("Transportadora %1").arg(row + 1)));
        model.setItem(row, 2, new QStandardItem(QString("(11) 3000-%1").arg(1000 + row)));
    }
    auto* table = new QTableView(&window);
    table->setModel(&model);
    table->setGeometry(72, 176, 633, 289);

    for (int i = 0; i < 9; ++i) {
        auto* button = new QToolButton(&window);
        button->setGeometry(152 + i * 40, 480, 40, 18);
    }
    auto* exit = new QPushButton("&Sair", &window);
    exit->setGeometry(579, 480, 94, 20);

    window.show();
    return app.exec();
}
