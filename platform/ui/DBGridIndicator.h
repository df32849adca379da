// The grid's indicator column: a narrow vertical header without numbers that marks the current
// row with an arrow in browse state, an I-beam in edit state and an asterisk in insert state. Its
// sections are the rows of the model's window, never one a row of the table.
#pragma once

#include <QHeaderView>

namespace qv {

class DBGridModel;

class DBGridIndicator : public QHeaderView {
    Q_OBJECT

  public:
    enum class Glyph { None, Arrow, Edit, Insert };

    DBGridIndicator(const DBGridModel& model, QWidget* parent);

    // What the indicator shows on a view row (the model's window starts at its Top()).
    Glyph GlyphAt(int row) const noexcept;

    QSize sizeHint() const override;

  signals:
    // A left press on a row's indicator (a view row): the view makes it the current row, as a
    // press on one of its cells does.
    void RowPressed(int row);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

  private:
    const DBGridModel& model_;
};

}  // namespace qv
