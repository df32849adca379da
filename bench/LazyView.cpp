// The lazy peer the first-rows benchmark compares the program with: a bare toolkit table view
// over a query model that fetches rows as they are shown, on the Shippers table of a file, in a
// window of the main form's size and place with the table where the program has its grid.
// Built only for the benchmark; the program itself never uses the toolkit's SQL module.
//   bench_lazy_view FILE
#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_lazy_view FILE\n");
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE");
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open()) {
        std::fprintf(stderr, "bench_lazy_view: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    QWidget window;
    window.setWindowTitle("Lazy view");
    window.setGeometry(192, 114, 775, 513);
    QSqlQueryModel model;
    model.setQuery(
        QSqlQuery("SELECT \"ShipperID\", \"CompanyName\", \"Phone\" FROM \"Shippers\"", db));
    if (model.lastError().isValid()) {
        std::fprintf(stderr, "bench_lazy_view: %s\n", qPrintable(model.lastError().text()));
        return 1;
    }
    auto* table = new QTableView(&window);
    table->setModel(&model);
    table->setGeometry(72, 176, 633, 289);
    window.show();
    return app.exec();
}
