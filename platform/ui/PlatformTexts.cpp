/*
 * Looks up each text at the moment of the call, so the result follows the translation installed
 * then. The small texts are the parts of the longer ones: CellDescription and PressOutcome both
 * build on RowPosition and RowState. The context "PlatformTexts" must be the same in the marks of
 * the name table and in the lookups, or a translation is not found.
 */
#include "platform/ui/PlatformTexts.h"

#include <QCoreApplication>

#include <array>

namespace qv::texts {

namespace {

// The navigator's buttons, in TNavigateBtn order, marked for the translation tools.
constexpr std::array<const char*, 10> kButtonNames = {
    QT_TRANSLATE_NOOP("PlatformTexts", "First record"),
    QT_TRANSLATE_NOOP("PlatformTexts", "Prior record"),
    QT_TRANSLATE_NOOP("PlatformTexts", "Next record"),
    QT_TRANSLATE_NOOP("PlatformTexts", "Last record"),
    QT_TRANSLATE_NOOP("PlatformTexts", "Insert record"),
    QT_TRANSLATE_NOOP("PlatformTexts", "Delete record"),
    QT_TRANSLATE_NOOP("PlatformTexts", "Edit record"),
    QT_TRANSLATE_NOOP("PlatformTexts", "Post edit"),
    QT_TRANSLATE_NOOP("PlatformTexts", "Cancel edit"),
    QT_TRANSLATE_NOOP("PlatformTexts", "Refresh data"),
};

}  // namespace

QString NoValue() {
    return QCoreApplication::translate("PlatformTexts", "no value");
}

QString RowState(DataSetState state) {
    switch (state) {
        case DataSetState::Browse:
            return QCoreApplication::translate("PlatformTexts", "Current row");
        case DataSetState::Edit:
            return QCoreApplication::translate("PlatformTexts", "Editing");
        case DataSetState::Insert:
            return QCoreApplication::translate("PlatformTexts", "New row");
        case DataSetState::Inactive:
            break;
    }
    // Inactive gives an empty string, which CellDescription takes as nothing to add.
    return {};
}

QString RowPosition(int row, int count) {
    // The numbered places let a translation put the count before the row.
    return QCoreApplication::translate("PlatformTexts", "row %1 of %2").arg(row).arg(count);
}

QString CellDescription(const QString& column, int row, int rows, DataSetState state) {
    // The row comes in counted from 0 and is spoken from 1: row 2 of 6 reads "row 3 of 6". The
    // column title is joined on, not passed through arg, so a '%' in it stays as it is.
    QString text = column + QStringLiteral(", ") + RowPosition(row + 1, rows);
    const QString said = RowState(state);
    if (!said.isEmpty()) {
        text += QStringLiteral(", ") + said;
    }
    return text;
}

QString NavigatorName() {
    return QCoreApplication::translate("PlatformTexts", "Record navigator");
}

QString NavigatorButtonName(int index) {
    // The table holds ten names, so 0 to 9 are valid; another index gives an empty name.
    if (index < 0 || index >= static_cast<int>(kButtonNames.size())) {
        return {};
    }
    return QCoreApplication::translate("PlatformTexts", kButtonNames[static_cast<size_t>(index)]);
}

QString PressOutcome(Outcome outcome, DataSetState state, int row, int count) {
    // Here the row is already counted from 1, unlike in CellDescription, so 0 means there is no
    // current row.
    const QString where = count > 0 && row > 0
                              ? RowPosition(row, count)
                              : QCoreApplication::translate("PlatformTexts", "no rows");
    QString what;
    switch (outcome) {
        case Outcome::Moved:
            // A move has no word of its own, so the position alone is the whole text.
            return where;
        case Outcome::Inserting:
        case Outcome::Editing:
            // The word follows the state passed in, not the outcome: Edit gives "Editing" and
            // Insert gives "New row".
            what = RowState(state);
            break;
        case Outcome::Posted:
            what = QCoreApplication::translate("PlatformTexts", "Posted");
            break;
        case Outcome::Cancelled:
            what = QCoreApplication::translate("PlatformTexts", "Cancelled");
            break;
        case Outcome::Deleted:
            what = QCoreApplication::translate("PlatformTexts", "Deleted");
            break;
        case Outcome::Refreshed:
            what = QCoreApplication::translate("PlatformTexts", "Refreshed");
            break;
    }
    // Both parts go in with one arg call, so a '%' sequence in the first is not taken for a place
    // to fill.
    return QCoreApplication::translate("PlatformTexts", "%1, %2").arg(what, where);
}

}  // namespace qv::texts
