#include "platform/core/Words.h"

namespace qv::words {

std::string ClosedDataSet() {
    return "Cannot perform this operation on a closed dataset";
}

std::string NotEditing() {
    return "Dataset not in edit or insert mode";
}

std::string ReadOnlyDataSet() {
    return "Cannot modify a read-only dataset";
}

std::string CannotBeChanged(const std::string& tableName, const std::string& reason) {
    const std::string what =
        tableName.empty() ? std::string("The data set") : "Table \"" + tableName + "\"";
    return what + " cannot be changed: " + reason + ".";
}

std::string ReadOnlyField(const std::string& field, const std::string& reason) {
    return "Cannot modify a read-only field '" + field + "'" +
           (reason.empty() ? std::string() : " (" + reason + ")");
}

std::string MissingValue(const std::string& field) {
    return "Field '" + field + "' must have a value";
}

std::string TooLong(const std::string& field, int mostCharacters) {
    return "Field '" + field + "' takes at most " + std::to_string(mostCharacters) + " characters";
}

std::string BinaryNotText(const std::string& field) {
    return "Field '" + field + "' holds binary data and cannot be edited as text";
}

std::string NotAnInteger(const std::string& quoted, const std::string& field) {
    return quoted + " is not a valid integer value for field '" + field + "'";
}

std::string NotAFloat(const std::string& quoted, const std::string& field) {
    return quoted + " is not a valid floating point value for field '" + field + "'";
}

std::string NotABoolean(const std::string& quoted, const std::string& field) {
    return quoted + " is not a valid boolean value for field '" + field + "' (use True or False)";
}

std::string NotADateTime(const std::string& quoted, const std::string& field) {
    return quoted + " is not a valid date and time value for field '" + field +
           "' (use YYYY-MM-DD or YYYY-MM-DD HH:MM:SS)";
}

std::string OutOfRange(const std::string& quoted, const std::string& field) {
    return quoted + " is out of range for field '" + field + "'";
}

std::string OutOfRange(const std::string& quoted, const std::string& field, std::int64_t lowest,
                       std::int64_t highest) {
    return OutOfRange(quoted, field) + " (from " + std::to_string(lowest) + " to " +
           std::to_string(highest) + ")";
}

std::string TooLongToEdit(const std::string& field, int mostCharacters) {
    return "The value of field '" + field + "' is too long to be edited in the grid (more than " +
           std::to_string(mostCharacters) + " characters).";
}

std::string DeleteFromEmpty() {
    return "Cannot delete from an empty dataset";
}

std::string RowOutOfRange(long long row, long long last) {
    return "Row " + std::to_string(row) + " is out of range (0 to " + std::to_string(last) + ")";
}

std::string StorageRowsOfWrongWidth(std::size_t values, std::size_t columns) {
    return "The storage returned rows of " + std::to_string(values) + " values for " +
           std::to_string(columns) + " columns";
}

std::string StorageRowOfWrongWidth(std::size_t values, std::size_t columns) {
    return "The storage returned a row of " + std::to_string(values) + " values for " +
           std::to_string(columns) + " columns";
}

std::string NotReadAgain(const std::string& conflict, const std::string& why) {
    return conflict + " It could not be read again: " + why;
}

std::string NotReadAgainWrongWidth(const std::string& conflict, std::size_t values,
                                   std::size_t columns) {
    return NotReadAgain(conflict, "the storage returned a row of " + std::to_string(values) +
                                      " values for " + std::to_string(columns) + " columns");
}

std::string PostChanged() {
    return "Another user changed this row since it was read; nothing was written. Post again to "
           "store your values, or cancel to show the stored ones.";
}

std::string PostGone() {
    return "Another user deleted this row since it was read; nothing was written. Cancel, or "
           "moving to another row, takes it out of the grid.";
}

std::string DeleteChanged() {
    return "Another user changed this row since it was read; nothing was deleted. It now shows "
           "the stored values: delete again to delete it.";
}

std::string DeleteGone() {
    return "Another user already deleted this row; it has been taken out of the grid.";
}

std::string NotEnoughMemoryForEveryRow() {
    return "There is not enough memory to hold every row of the table.";
}

std::string RowsNotRead() {
    return "The rows could not be read.";
}

std::string OnlyFirstRowsRead(const std::string& failure, std::size_t rows) {
    return failure + " Only the first " + std::to_string(rows) +
           " rows were read: they are shown, and the table cannot be changed, as they are not "
           "all of it.";
}

std::string OnlyFirstRowsReadReason(std::size_t rows) {
    return "only its first " + std::to_string(rows) + " rows could be read";
}

std::string UnknownError() {
    return "An error of an unknown kind was raised";
}

std::string NoDisplay(const std::string& reason) {
    return "Cannot open a display for the program's windows: " + reason +
           ". The program shows a window, so it needs a graphical desktop session: start it from "
           "a terminal or a launcher of the desktop, or, to try it without one, in a virtual "
           "display by putting \"xvfb-run -a\" (package xvfb) before the command";
}

std::string EndedWithoutWaiting(long long boundSeconds) {
    return "The program ended without waiting any longer for its tables to close: the file "
           "system or server holding their data does not answer (nothing came back within " +
           std::to_string(boundSeconds) +
           " s). Every change had been written before the window "
           "closed.";
}

std::string CannotOpen(const std::string& where, const std::string& reason) {
    return "Cannot open the database " + where + ": " + reason + ".";
}

std::string CannotReadRow(const std::string& table, const std::string& from,
                          const std::string& reason) {
    return "Cannot read the row of table \"" + table + "\" from " + from + ": " + reason + ".";
}

std::string CannotReadRows(const std::string& table, const std::string& from,
                           const std::string& reason) {
    return "Cannot read the rows of table \"" + table + "\" from " + from + ": " + reason + ".";
}

std::string FileSystemNoAnswer(const std::string& bound) {
    return "the file system holding it does not answer (nothing came back within " + bound + ")";
}

std::string LockedByAnotherProgram(int waitedMs) {
    return "locked by another program (waited " + std::to_string(waitedMs) + " ms)";
}

}  // namespace qv::words

namespace qv::refusal {
namespace {

constexpr const char* kNothingWritten = "nothing was written";

// 'A', 'A' and 'B', 'A', 'B' and 'C'.
std::string FieldList(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        list += (i == 0 ? "'" : (i + 1 == names.size() ? " and '" : ", '")) + names[i] + "'";
    }
    return list;
}

}  // namespace

std::string Conflict() {
    return std::string("The row was changed or deleted by another user since it was read; ") +
           kNothingWritten + ".";
}

std::string MissingValue(const std::string& field) {
    return words::MissingValue(field);
}

std::string NotUnique(const std::vector<std::string>& fields) {
    if (fields.size() == 1) {
        return "Field '" + fields.front() +
               "' must be unique: another row already has this value; " + kNothingWritten + ".";
    }
    return "Fields " + FieldList(fields) +
           " must be unique together: another row already has these values; " + kNothingWritten +
           ".";
}

std::string BrokenRule(const std::string& rule, const std::string& tableName) {
    return "The row breaks the rule \"" + rule + "\" of table \"" + tableName + "\"; " +
           kNothingWritten + ".";
}

std::string BrokenLink(const std::string& detail) {
    return "The change would break a link between tables (" + detail + "); " + kNothingWritten +
           ".";
}

std::string Locked(int waitedMs) {
    return "The database file is " + words::LockedByAnotherProgram(waitedMs) + "; " +
           kNothingWritten + ". Try again when it is free.";
}

std::string RowLocked(int waitedMs) {
    return "The row is locked by another user (waited " + std::to_string(waitedMs) + " ms); " +
           kNothingWritten + ". Try again when it is free.";
}

std::string ReadOnlySession() {
    return std::string("The database server takes no changes in this session (it is read-only); ") +
           kNothingWritten + ".";
}

std::string ReadOnlyDatabase() {
    return std::string("The database file cannot be written (it is read-only); ") +
           kNothingWritten + ".";
}

std::string Moved() {
    return std::string("The database file was moved, replaced or deleted since it was opened; ") +
           kNothingWritten + ". Open the database again to make changes.";
}

std::string DiskFull() {
    return std::string("The disk is full; ") + kNothingWritten + ".";
}

std::string QuotaExhausted() {
    return std::string("The disk quota is exhausted; ") + kNothingWritten + ".";
}

std::string WriteFailed(const std::string& detail) {
    return "The database file could not be written (" + detail + "); " + kNothingWritten + ".";
}

std::string ServerUnreachable(const std::string& server, const std::string& detail) {
    return "The connection to the " + server + " was lost, and the server cannot be reached (" +
           detail + "). The change is kept: post it again when the server is back.";
}

std::string Refused(const std::string& engineText) {
    return "The database refused the change: " + engineText + "; " + kNothingWritten + ".";
}

}  // namespace qv::refusal
