/*
 * Builds the sentences that explain a refused change from the names, wait times and engine texts
 * handed in. Each function only returns a string; picking the one that fits is left to the caller.
 * Except for MissingValue and ServerUnreachable, they all state through one shared clause that
 * nothing was written.
 */
#include "platform/ado/ChangeRefusal.h"

namespace qv::refusal {
namespace {

// Stated as a fact to the user, so a message with this clause fits only a change that left no
// trace. Being a plain pointer, it cannot be added to a literal, hence the std::string around some
// opening texts.
constexpr const char* kNothingWritten = "nothing was written";

// 'A', 'A' and 'B', 'A', 'B' and 'C'.
std::string FieldList(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name gets no separator, the last gets " and ", those between get a comma. The
        // test for the first comes before the test for the last, so a single name stays bare.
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
    return "Field '" + field + "' must have a value";
}

// Expects at least one name: the singular wording is chosen for exactly one, the joint wording
// otherwise.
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
    return "The database file is locked by another program (waited " + std::to_string(waitedMs) +
           " ms); " + kNothingWritten + ". Try again when it is free.";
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

// Here the change is promised to be kept for another post, so the caller must still hold it.
std::string ServerUnreachable(const std::string& server, const std::string& detail) {
    return "The connection to the " + server + " was lost, and the server cannot be reached (" +
           detail + "). The change is kept: post it again when the server is back.";
}

// The engine's text lands in mid-sentence, before a semicolon, so it reads best without a closing
// full stop.
std::string Refused(const std::string& engineText) {
    return "The database refused the change: " + engineText + "; " + kNothingWritten + ".";
}

}  // namespace qv::refusal
