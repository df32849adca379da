/*
 * Builds the English texts the program shows for errors, refusals and states, as functions that
 * take the varying parts and return a new string; nothing here keeps state. Some texts are whole
 * sentences, others are clauses without a capital or final period that a wrapping text takes in
 * after a colon or in brackets, so a change to one has to be read inside its wrappers. Names and
 * reasons go in as given, without escaping or trimming. The second namespace holds the refusals of
 * a row change; it borrows a few texts from the first and mostly closes with one shared promise
 * that nothing was written.
 */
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

// The reason goes between a colon and the final period, so it must be a clause with neither a
// capital nor a period of its own. CannotBeChanged("Orders", ReasonNoKey()) gives: Table "Orders"
// cannot be changed: the table has no key.
std::string CannotBeChanged(const std::string& tableName, const std::string& reason) {
    // A data set without a table name still needs a subject for the sentence, so the general words
    // replace the quoted name instead of leaving empty quotes.
    const std::string what =
        tableName.empty() ? std::string("The data set") : "Table \"" + tableName + "\"";
    return what + " cannot be changed: " + reason + ".";
}

// An empty reason drops the brackets as well. With one, as from ReasonServerSetsValue(), the text
// ends: 'Total' (the server sets its value).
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

// The value must arrive with its quotes already round it, since none are added here, while the
// field name gets its quotes here. The same holds for the other texts that take a quoted value.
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

// Extends the shorter overload, so both share their first words. With '300', Age, 0 and 255 it
// gives: '300' is out of range for field 'Age' (from 0 to 255). Both bounds are themselves allowed
// values.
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

// The second number is the highest valid index, not the row count: for five rows pass 4. Both are
// signed, so a negative row is printed as it was asked for.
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

// The conflict text must be a finished sentence with its period, because only a space separates it
// from what follows. No period is added after the second part, so the text ends as that part does.
std::string NotReadAgain(const std::string& conflict, const std::string& why) {
    return conflict + " It could not be read again: " + why;
}

// Spells out the width mismatch in lower case, as it follows a colon here; StorageRowOfWrongWidth
// starts a sentence and cannot be reused in this place. A change to the wording of one belongs in
// the other too.
std::string NotReadAgainWrongWidth(const std::string& conflict, std::size_t values,
                                   std::size_t columns) {
    return NotReadAgain(conflict, "the storage returned a row of " + std::to_string(values) +
                                      " values for " + std::to_string(columns) + " columns");
}

// This text and the three after it tell apart a changed row from a deleted one, for a post and for
// a delete. They also tell the user what the next step will do, so they must change together with
// the behaviour they promise.
std::string PostChanged() {
    return "Another user changed this row since it was read; nothing was written. Post again to "
           "store your values, or cancel to show the stored ones.";
}

std::string PostGone() {
    return "Another user deleted this row since it was read; nothing was written. Cancel, or "
           "moving to another row, takes it out of the grid.";
}

// Says that the row already shows the stored values, so it is true only once the row has been read
// again. When that reading fails, NotReadAgain has the words for it.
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

// The failure must be a complete sentence, such as the one RowsNotRead() returns, since a new
// sentence follows it directly. The count is of rows that did arrive and are shown.
std::string OnlyFirstRowsRead(const std::string& failure, std::size_t rows) {
    return failure + " Only the first " + std::to_string(rows) +
           " rows were read: they are shown, and the table cannot be changed, as they are not "
           "all of it.";
}

// The same state put as a clause for CannotBeChanged, which supplies the table name and the
// period: Table "Orders" cannot be changed: only its first 200 rows could be read.
std::string OnlyFirstRowsReadReason(std::size_t rows) {
    return "only its first " + std::to_string(rows) + " rows could be read";
}

std::string UnknownError() {
    return "An error of an unknown kind was raised";
}

// The reason ends with the period added here, so it must come without one; DisplayNotSet() has
// that form. The whole text ends without a period.
std::string NoDisplay(const std::string& reason) {
    return "Cannot open a display for the program's windows: " + reason +
           ". The program shows a window, so it needs a graphical desktop session: start it from "
           "a terminal or a launcher of the desktop, or, to try it without one, in a virtual "
           "display by putting \"xvfb-run -a\" (package xvfb) before the command";
}

// Takes whole seconds, whereas the texts about locks take milliseconds; the unit is written into
// each text, so a bound must be converted before the call. The last sentence is a promise: use
// this text only when no change is still waiting to be written.
std::string EndedWithoutWaiting(long long boundSeconds) {
    return "The program ended without waiting any longer for its tables to close: the file "
           "system or server holding their data does not answer (nothing came back within " +
           std::to_string(boundSeconds) +
           " s). Every change had been written before the window "
           "closed.";
}

// The place follows the words "the database", so it must not repeat them: FileDatabase() and
// OnTheServer() both fit. The reason is a clause, and the period after it is added here.
std::string CannotOpen(const std::string& where, const std::string& reason) {
    return "Cannot open the database " + where + ": " + reason + ".";
}

// Here the source brings its own article, as it follows "from": FromFileDatabase() fits, while
// FileDatabase() would leave out the words "the database". CannotReadRows follows the same rule.
std::string CannotReadRow(const std::string& table, const std::string& from,
                          const std::string& reason) {
    return "Cannot read the row of table \"" + table + "\" from " + from + ": " + reason + ".";
}

std::string CannotReadRows(const std::string& table, const std::string& from,
                           const std::string& reason) {
    return "Cannot read the rows of table \"" + table + "\" from " + from + ": " + reason + ".";
}

// The bound is text and carries its own unit, such as "5 s", because none is added here. The
// result is a clause, for use as the reason in texts such as CannotOpen.
std::string FileSystemNoAnswer(const std::string& bound) {
    return "the file system holding it does not answer (nothing came back within " + bound + ")";
}

// The position is meant to be read by a person, so it counts from 1 up to the length. The four
// clauses after this function fit its last argument: with KeyWithoutValue("Mode") at 12 of 30 it
// ends: character 12 of 30: Mode has no '=' and no value.
std::string MalformedConnection(std::size_t at, std::size_t length, const std::string& what) {
    return "The connection string is malformed at character " + std::to_string(at) + " of " +
           std::to_string(length) + ": " + what + ".";
}

std::string KeyWithoutValue(const std::string& key) {
    return key + " has no '=' and no value";
}

std::string ValueWithoutKey() {
    return "a value without a key before '='";
}

std::string UnclosedQuote(const std::string& key) {
    return "the quoted value of " + key + " has no closing quote";
}

std::string TextAfterQuote(const std::string& key) {
    return "text after the closing quote of " + key;
}

std::string NoValueFor(const std::string& key) {
    return "The connection string gives no value for \"" + key + "\".";
}

// The list of known providers comes ready joined. When it is empty the sentence closes at once,
// instead of announcing a list with nothing in it; each branch brings its own final period.
std::string ProviderNotInstalled(const std::string& name, const std::string& known) {
    return "The provider \"" + name + "\" is not installed" +
           (known.empty() ? std::string(".") : "; the known providers are " + known + ".");
}

std::string NoTableNameToOpen() {
    return "No table name was given to open.";
}

std::string ProviderOpenedNothing(const std::string& table) {
    return "The provider opened nothing for table \"" + table + "\".";
}

std::string RowChangeOfWrongWidth(const std::string& table, std::size_t values,
                                  const std::string& what, std::size_t columns) {
    return "A row change for table \"" + table + "\" has " + std::to_string(values) + " " + what +
           " for " + std::to_string(columns) + " columns.";
}

std::string RowStoreOfWrongWidth(const std::string& table, std::size_t columns,
                                 std::size_t expected) {
    return "The row store for table \"" + table + "\" has " + std::to_string(columns) +
           " columns instead of " + std::to_string(expected) + ".";
}

std::string NoReader(const std::string& table) {
    return "The provider of table \"" + table + "\" returned no reader.";
}

std::string CannotReadItsRows(const std::string& table) {
    return "The provider of table \"" + table + "\" cannot read its rows.";
}

std::string NoKeyToReadAgain(const std::string& table) {
    return "The table \"" + table +
           "\" has no key to find a row by, so a row cannot be read again.";
}

// Shows the setting exactly as it was written, so that a stray letter or sign can be seen. Zero
// and the upper limit are both described as accepted, and the check that uses this text has to
// agree.
std::string BadBusyTimeout(const std::string& text, int most) {
    return "QUELVAR_BUSY_TIMEOUT_MS is \"" + text +
           "\": a whole number of milliseconds from 0 to " + std::to_string(most) + " is expected.";
}

// The letter must already be upper case: it also becomes the end of a variable name, and those are
// case-sensitive on Linux. 'D' gives QUELVAR_DRIVE_D. The explicit std::string matters, as adding
// a char to a plain literal would move a pointer instead of appending.
std::string DriveNotMapped(char upper) {
    return std::string("Drive ") + upper + ": is not mapped to a folder; set QUELVAR_DRIVE_" +
           upper + " to the folder that stands for it.";
}

// Drive C has its own text because it has more than one source. The sentence holds only when all
// three variables are unset, so a source added to or taken from the search has to be added or
// removed here too.
std::string DriveCNotMapped() {
    return "Drive C: cannot be mapped to a folder: neither QUELVAR_DRIVE_C, XDG_DATA_HOME nor "
           "HOME is set.";
}

std::string EmptyDataSource() {
    return "The data source is empty: the connection string names no file.";
}

// Pass a printable form of the name. A std::string can carry the NUL itself, but code that later
// takes the message as a C string would stop at it and lose the explanation.
std::string NulInDataSource(const std::string& shown) {
    return "The data source \"" + shown +
           "\" holds a NUL character (code 0), which no file name can hold.";
}

std::string NetworkDataSource(const std::string& written) {
    return "The data source \"" + written + "\" is a network path, which cannot be opened here.";
}

std::string CannotChangeWhileOpen(const std::string& setting) {
    return "Cannot change " + setting + " while the table is open; close it first.";
}

std::string ServerCursorUnsupported() {
    return "CursorLocation clUseServer is not supported: the rows are held by a client cursor; "
           "set CursorLocation to clUseClient.";
}

std::string PessimisticUnsupported() {
    return "LockType ltPessimistic is not supported by a client cursor; use ltOptimistic.";
}

std::string BatchOptimisticUnsupported() {
    return "LockType ltBatchOptimistic is not supported: changes are written row by row; use "
           "ltOptimistic.";
}

std::string CommandTypeUnsupported(const std::string& commandType) {
    return "CommandType " + commandType + " is not supported by a table; use cmdTable.";
}

// An unnamed component is allowed, so the "for" part is left out when the name is empty. With
// Table1 it reads: No TableName is set for Table1.
std::string NoTableName(const std::string& component) {
    return "No TableName is set" + (component.empty() ? std::string() : " for " + component) + ".";
}

// The origin is a phrase with its article, as FromFile() and FromEnvironmentVariable() return it.
// It tells the user which setting to remove, which matters because the setting overrides the file
// named in the connection string.
std::string ChosenProviderMissing(const std::string& table, const std::string& origin,
                                  const std::string& provider) {
    return "Cannot open table \"" + table + "\": the database setting from " + origin +
           " chooses a " + provider + " database, but no provider for " + provider +
           " is built into this program. Remove the setting to open the file the connection "
           "string names.";
}

std::string TableNotOpen() {
    return "The table is not open.";
}

std::string CannotStartTableWriter(const std::string& reason) {
    return "Cannot start the thread that writes the table: " + reason;
}

// From here on come reasons for a table being read-only. They are clauses made to follow the colon
// of CannotBeChanged, so they start in lower case and have no final period.
std::string ReasonReadOnlyMedium() {
    return "the database file is on a read-only medium";
}

std::string ReasonFileNotWritable(const std::string& cause) {
    return "the database file cannot be written (" + cause + ")";
}

std::string ReasonFolderNotWritable(const std::string& where, const std::string& cause) {
    return "the folder \"" + where + "\" cannot be written (" + cause + ")";
}

std::string ReasonEngineReadsOnly() {
    return "the database engine can only read this file";
}

std::string ReasonStandby() {
    return "the server is a standby, which accepts no changes";
}

std::string ReasonReadOnlySession() {
    return "the database session is read-only";
}

std::string ReasonIsView(const std::string& table) {
    return "\"" + table + "\" is a view, not a table";
}

std::string ReasonNoKey() {
    return "the table has no key";
}

std::string ReasonNoPrimaryKey() {
    return "the table has no primary key";
}

std::string ReasonOpenedForReading() {
    return "it was opened for reading only";
}

// The second argument is the verb, or verbs, of the rights the role lacks. With clerk and "update"
// it reads: the role "clerk" may not update rows of the table.
std::string ReasonRoleMayNot(const std::string& role, const std::string& missing) {
    return "the role \"" + role + "\" may not " + missing + " rows of the table";
}

std::string NotADatabaseFile() {
    return "the file is not a database file";
}

std::string DamagedFile(const std::string& cause) {
    return "the database file is damaged (" + cause + ")";
}

// Wraps the shared lock phrase. A wait of 5000 gives: the file is locked by another program
// (waited 5000 ms); try again when it is free.
std::string FileLocked(int waitedMs) {
    return "the file is " + LockedByAnotherProgram(waitedMs) + "; try again when it is free";
}

std::string PermissionDenied() {
    return "permission denied";
}

std::string FileCannotBeOpened(const std::string& cause) {
    return "the file cannot be opened (" + cause + ")";
}

std::string FileCannotBeRead() {
    return "the file cannot be read";
}

// Adds the cause to the text of the overload without arguments, so the first words stay the same
// whether or not a cause is known.
std::string FileCannotBeRead(const std::string& cause) {
    return FileCannotBeRead() + " (" + cause + ")";
}

std::string NotEnoughMemory() {
    return "there is not enough memory";
}

std::string FolderNotSearchable() {
    return "permission denied (a folder on the way cannot be searched)";
}

std::string SymbolicLinkLoop() {
    return "the path leads into a loop of symbolic links";
}

std::string PathPartIsAFile() {
    return "a part of the path is a file, not a folder";
}

std::string PathTooLong() {
    return "the path, or a name in it, is longer than the system allows";
}

std::string DanglingSymbolicLink() {
    return "it is a symbolic link to a file that does not exist";
}

// Holds a full stop inside but none at the end: as the reason in CannotOpen, its second sentence
// is closed by the period added there.
std::string FileDoesNotExist() {
    return "the file does not exist. To make the sample database there, run quelvar-sample-db";
}

std::string FileCannotBeExamined(const std::string& cause) {
    return "the file cannot be examined (" + cause + ")";
}

// The thing must bring its article, as the phrases that follow do. ThingFolder() gives: it is a
// folder, not a database file.
std::string NotAFileButA(const std::string& thing) {
    return "it is " + thing + ", not a database file";
}

std::string ThingFolder() {
    return "a folder";
}

std::string ThingNamedPipe() {
    return "a named pipe (FIFO)";
}

std::string ThingSocket() {
    return "a socket";
}

std::string ThingCharacterDevice() {
    return "a character device";
}

std::string ThingBlockDevice() {
    return "a block device";
}

std::string ThingSpecialFile() {
    return "a special file";
}

std::string FileNotReadable() {
    return "permission denied (the file cannot be read)";
}

std::string FileRemovedWhileOpening() {
    return "the file was removed while it was being opened";
}

std::string FileReplacedWhileOpening() {
    return "the file was replaced by another one while it was being opened";
}

std::string EmptyFile() {
    return "the file is not a database file (it is empty)";
}

std::string FileOfAnotherFormat() {
    return "the file is a database file of another format (not SQLite)";
}

std::string OnReadOnlyMedium() {
    return "it is on a read-only medium";
}

// Starts with the read-only medium text and goes on in the same sentence, so OnReadOnlyMedium()
// must stay free of a final period. The log is named because its changes are not yet in the main
// file, and reading that file alone would miss them.
std::string PendingLogUnreadable(const std::string& log) {
    return OnReadOnlyMedium() + ", and the changes still waiting in \"" + log +
           "\" beside it cannot be read there";
}

// In WAL mode SQLite keeps a shared-memory index beside the database, so even reading can need a
// writable folder. The suffix is added here: pass the bare file name, and office.db becomes
// office.db-shm in the text. The three strings are easily swapped: folder, cause, file name.
std::string WalFolderNotWritable(const std::string& folder, const std::string& why,
                                 const std::string& name) {
    return "it is in WAL mode, and its folder \"" + folder + "\" cannot be written (" + why +
           "), so the file \"" + name + "-shm\" that reading it needs cannot be made";
}

std::string NoTableNamed(const std::string& table) {
    return "the database has no table named \"" + table + "\"";
}

// Unlike MovedSinceOpened, this admits that rows already shown may be wrong: overwriting in place
// changes the bytes under an open file, while a file moved or replaced by name leaves the open one
// as it was.
std::string OverwrittenWhileRead() {
    return "the file was overwritten in place by another file while its rows were read, so some "
           "of the rows shown may come from that file";
}

std::string MovedSinceOpened() {
    return "the file was moved, replaced or deleted since it was opened; open the database again "
           "to see its rows";
}

// Gives the name as written in the connection string and the file it led to, which can differ, for
// instance when a drive letter is mapped to a folder. The words "the database" are left to the
// wrapping text.
std::string FileDatabase(const std::string& dataSource, const std::string& file) {
    return "\"" + dataSource + "\" (file " + file + ")";
}

// Adds the words FileDatabase leaves out, for texts in which the source follows "from" directly.
std::string FromFileDatabase(const std::string& dataSource, const std::string& file) {
    return "the database " + FileDatabase(dataSource, file);
}

std::string CannotPrepare(const std::string& engineText) {
    return "The database could not prepare a statement: " + engineText + ".";
}

std::string CannotTakeValue(const std::string& engineText) {
    return "The database could not take a value: " + engineText + ".";
}

// Expects a clause such as FileSystemNoAnswer() returns, and closes it with a period before the
// advice. The advice has no period at its end, which suits CannotOpen, as that adds one.
std::string NoAnswerAtOpen(const std::string& noAnswer) {
    return noAnswer +
           ". Check that its drive or network share is connected and working, then start the "
           "program again";
}

// A write that got no answer may still have reached the disk. This text therefore says the outcome
// is not known and must not be swapped for one of the refusals that promise nothing was written.
std::string WriteNoAnswer(const std::string& table, const std::string& from,
                          const std::string& noAnswer) {
    return "Cannot write to table \"" + table + "\" of " + from + ": " + noAnswer +
           ", so whether this change was written is not known. Your values stay in the row, but "
           "the table cannot be changed any more: check that its drive or network share is "
           "connected and working, then open the table again to see what it holds.";
}

// Turns the same missing answer into a reason for later attempts to change the table. It stays a
// clause, so it can follow the colon of CannotBeChanged.
std::string NoMoreChanges(const std::string& noAnswer) {
    return noAnswer + ", and the table cannot be changed any more";
}

std::string RowsStoppedArriving(const std::string& table, const std::string& from,
                                const std::string& noAnswer) {
    return "The rows of table \"" + table + "\" stopped arriving from " + from + ": " + noAnswer +
           ". The rows read so far are shown; the others come once it answers again.";
}

std::string StoppedAnsweringDuringChange() {
    return "the file system holding its file stopped answering during a change, which may or may "
           "not have been written";
}

// Supplies the article that ServerDescription leaves out. In CannotOpen this gives: Cannot open
// the database on the server "db1", database "office": and then the reason.
std::string OnTheServer(const std::string& server) {
    return "on the " + server;
}

std::string NotEnoughMemoryToConnect() {
    return "there is not enough memory to connect";
}

// The library's own text goes inside the brackets unchanged. Error messages from libpq usually end
// in a newline, which would put the closing bracket on a line of its own unless it is trimmed
// first.
std::string AuthenticationFailed(const std::string& text) {
    return "authentication failed (" + text +
           "); give the password through ~/.pgpass, PGPASSFILE or the service file";
}

// Lists the places in which libpq looks for a service. The last folder depends on how libpq was
// built: the one named is that of the Debian packages, so the text must follow if the program is
// used with another build.
std::string ServiceNotDescribed(const std::string& text) {
    return "the service is not described in any service file libpq reads (" + text +
           "): ~/.pg_service.conf, the file PGSERVICEFILE names, and pg_service.conf in the "
           "folder PGSYSCONFDIR names, else /etc/postgresql-common";
}

std::string DatabaseDoesNotExist(const std::string& text) {
    return "the database does not exist (" + text + ")";
}

std::string ServerNotReached(const std::string& text) {
    return "the server cannot be reached or refused the connection (" + text + ")";
}

std::string SessionNotSetUp(const std::string& text) {
    return "the session cannot be set up (" + text + ")";
}

std::string ServerNoAnswerWithin(long long seconds) {
    return "the server did not answer within " + std::to_string(seconds) + " s";
}

std::string TableNotDescribed(const std::string& text) {
    return "the table cannot be described (" + text + ")";
}

std::string NoTableOnServer(const std::string& table) {
    return "it has no table named \"" + table + "\"";
}

// On a PostgreSQL server, names that differ only in case can belong to different tables, so a name
// matched without regard to case may fit several. The user is given the exact names to choose
// from.
std::string TablesInSeveralCases(const std::string& table, const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name opens with a quote alone and later ones with a comma before it, so no
        // separator has to be cut off afterwards. Orders and ORDERS give: "Orders", "ORDERS".
        list += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
    }
    return "several tables are named \"" + table + "\" in different cases (" + list +
           "); name one exactly";
}

std::string TableHasNoColumns(const std::string& table) {
    return "the table \"" + table + "\" has no columns";
}

// Made for the first argument of CannotReadWhat, which puts "Cannot read" before it and a colon
// after it. The server comes without an article, since "the" is written here.
std::string RowsOfTableFrom(const std::string& table, const std::string& server) {
    return "the rows of table \"" + table + "\" from the " + server;
}

std::string CannotReadWhat(const std::string& what, const std::string& reason) {
    return "Cannot read " + what + ": " + reason + ".";
}

std::string ServerRowsOfWrongWidth(int values, int columns) {
    return "the server sent rows of " + std::to_string(values) + " values for " +
           std::to_string(columns) + " columns";
}

std::string ServerRowsInAnotherForm() {
    return "the server sent rows in a form the program does not read";
}

// Two sentences, the second without its period, so that a wrapper such as CannotReadWhat can close
// it. The table keeps its own connection while the rows are read, hence the request for just one
// more.
std::string NoConnectionLeft() {
    return "reading the rows needs a second connection beside the table's own, and the server "
           "allows this user no more connections. Ask the database's administrator to raise the "
           "user's connection limit by one";
}

// Explains why one column is read-only while the rest of the row may be changed. It fits the
// brackets of ReadOnlyField, as does ReasonServerSetsValue().
std::string ReasonShownAsText(const std::string& typeName) {
    return "its type on the server, " + typeName +
           ", is shown as text, which need not read back as the same value";
}

std::string ReasonServerSetsValue() {
    return "the server sets its value";
}

// Starts without an article because its users write "the" or "The" before it. Host db1, port 5433,
// no service and database office give: server "db1" port 5433, database "office". With everything
// empty it is: local server, the default database.
std::string ServerDescription(const std::string& host, const std::string& port,
                              const std::string& service, const std::string& database) {
    // An empty host is worded as the local server, and this is decided on the host alone: a
    // service name given without a host is still added after "local server".
    std::string text = host.empty() ? std::string("local server") : "server \"" + host + "\"";
    if (!port.empty()) {
        text += " port " + port;
    }
    if (!service.empty()) {
        text += " (service \"" + service + "\")";
    }
    // The database part is present in both cases, so the reader can tell that no database was
    // named from one that was forgotten in the message.
    text += database.empty() ? std::string(", the default database")
                             : ", database \"" + database + "\"";
    return text;
}

std::string ServerOfTheSetting() {
    return "server of the database setting";
}

// The cause goes in brackets, so it is a clause: ClientLibraryNotFound() and ClientLibraryLacks()
// fit. The advice to install the package is the same for both, as a library lacking a needed
// function is of no more use than an absent one.
std::string ClientLibraryUnusable(const std::string& library, const std::string& why) {
    return "The PostgreSQL client library " + library + " cannot be used (" + why +
           "); install the package libpq5 to open a database on a server.";
}

std::string ClientLibraryNotFound() {
    return "it was not found";
}

std::string ClientLibraryLacks(const std::string& function) {
    return "it has no function " + function;
}

// PostgreSQL can skip a row without raising an error when a policy hides it or a BEFORE trigger
// returns null. No engine text exists to quote then, so this clause names the two likely causes.
std::string PolicyOrTriggerKeptRow(const std::string& table) {
    return "a row security policy or a trigger of table \"" + table +
           "\" kept the row from being changed";
}

std::string ServerStoredNoRow() {
    return "the server stored no row";
}

// Like FromEnvironmentVariable, names where a setting came from, article included, for the texts
// that write "from" before it.
std::string FromFile(const std::string& path) {
    return "the file " + path;
}

std::string FromEnvironmentVariable(const std::string& variable) {
    return "the environment variable " + variable;
}

// The second part is a predicate that begins with its verb, not a clause with its own subject:
// LooksLikeUtf16() gives "is not UTF-8 text ...". The texts that name a line begin with "has" for
// the same reason.
std::string SettingsFileUnusable(const std::string& path, const std::string& why) {
    return "The settings file " + path + " " + why + ".";
}

std::string LooksLikeUtf16() {
    return "is not UTF-8 text (it looks like UTF-16); save it as UTF-8";
}

std::string NotUtf8() {
    return "is not UTF-8 text; save it as UTF-8";
}

namespace {
std::string OnLine(long long line) {
    return "has on line " + std::to_string(line) + " ";
}
}  // namespace

std::string SectionHeadingOnLine(long long line) {
    return OnLine(line) +
           "a section heading; the program reads name=value lines at the top of the file only "
           "(database=, drive_c=)";
}

std::string NoSettingOnLine(long long line) {
    return OnLine(line) + "no name=value setting; write database=... or drive_c=...";
}

std::string UnknownSettingOnLine(long long line) {
    return OnLine(line) + "a setting the program does not know; it knows database= and drive_c=";
}

// The known name is given in its correct lower-case spelling and appears twice, as what was meant
// and as what to write. Reporting this apart from an unknown setting tells the user that only the
// case is wrong.
std::string SettingInAnotherCase(long long line, const std::string& known) {
    return OnLine(line) + "the setting " + known + " spelt in another case; write " + known +
           "= in lower case";
}

std::string SettingTwice(long long line, const std::string& name) {
    return OnLine(line) + "the setting " + name + " a second time; keep one";
}

std::string SettingsFileNotReadable(const std::string& path) {
    return "The settings file " + path + " cannot be read; give it read permission, or remove it.";
}

// Takes predicates too, such as those of HoldsPassword() and NotAConnection(). The origin is a
// phrase like the one FromFile() returns.
std::string DatabaseSettingRefused(const std::string& origin, const std::string& what) {
    return "The database setting from " + origin + " " + what + ".";
}

// The argument names the kind of place the password stands in, as PasswordInUri() and
// PasswordWord() do. Pass no part of the setting itself, or the password would appear in the
// message.
std::string HoldsPassword(const std::string& where) {
    return "holds a password (" + where +
           "); passwords are not kept in the program's settings. Leave it out and give it "
           "through libpq's own means: a line in ~/.pgpass (readable by you alone, mode 0600) or "
           "in the file PGPASSFILE names, the service file (~/.pg_service.conf) with "
           "service=NAME, or the environment variable PGPASSWORD";
}

std::string PasswordInUri() {
    return "a password in the URI";
}

std::string PasswordWord() {
    return "a password= word";
}

std::string KeyPasswordInUri() {
    return "the password of a key file in the URI";
}

std::string SslPasswordWord() {
    return "an sslpassword= word";
}

namespace {
// Both overloads of NotAConnection end with this advice, so the accepted forms are described once.
// It is a plain character pointer, so one side of each joining must already be a std::string.
constexpr const char* kConnectionForms =
    "give a postgresql:// URI, libpq's key=value words such as \"host=db1 dbname=office\", or "
    "service=NAME; or leave it empty to open the file each table's connection string names";
}  // namespace

std::string NotAConnection() {
    return std::string("is not a PostgreSQL connection: ") + kConnectionForms;
}

std::string NotAConnection(const std::string& reason) {
    return "is not a PostgreSQL connection: " + reason + "; " + kConnectionForms;
}

std::string UnknownConnectionWord() {
    return "it holds a word libpq does not know";
}

std::string NotKeywordValue() {
    return "a word in it is not keyword=value";
}

std::string UnclosedQuotedValue() {
    return "a quoted value in it has no closing quote";
}

std::string MalformedUri() {
    return "its URI is malformed";
}

std::string LibpqCannotRead() {
    return "libpq cannot read it";
}

std::string DriveCNotAbsolute(const std::string& origin, const std::string& folder) {
    return "The drive_c setting from " + origin + " is \"" + folder +
           "\", which is not an absolute folder path; give the folder that stands for drive C: "
           "from the root, such as /srv/quelvar/drive_c.";
}

// Makes the "where" that the property and event texts below take. PropertyOf("Caption", "Label1")
// gives: Caption of Label1.
std::string PropertyOf(const std::string& property, const std::string& owner) {
    return property + " of " + owner;
}

std::string NoRootClass(const std::string& className) {
    return "The component to read into has no registered class, so " + className +
           " cannot be read into it";
}

std::string WrongRootClass(const std::string& className, const std::string& rootClass) {
    return "The description is of class " + className + ", but it is read into a " + rootClass;
}

std::string ClassNotRegistered(const std::string& className, const std::string& name) {
    return "Class " + className + " of " + name + " is not registered";
}

// Differs from ClassNotRegistered in that it does not deny that the class is known; it says only
// that no component of it can be made while a description is read.
std::string ClassNotMadeFromDescription(const std::string& className, const std::string& name) {
    return "Class " + className + " of " + name + " cannot be made from a description";
}

std::string DuplicateComponentName(const std::string& name) {
    return "Duplicate component name " + name + ": another component has it";
}

std::string NoSuchProperty(const std::string& property, const std::string& owner) {
    return "Property " + property + " does not exist in " + owner;
}

// The expected part needs its article, as it opens the last clause. With value 12, Caption of
// Label1 and ExpectedString() it gives: Invalid value 12 for property Caption of Label1: a string
// in quotes is expected.
std::string InvalidValue(const std::string& value, const std::string& where,
                         const std::string& expected) {
    return "Invalid value " + value + " for property " + where + ": " + expected + " is expected";
}

std::string ExpectedInteger() {
    return "an integer";
}

std::string ExpectedString() {
    return "a string in quotes";
}

std::string ExpectedBoolean() {
    return "True or False";
}

std::string ExpectedOneOf(const std::string& identifiers) {
    return "one of " + identifiers;
}

// Shows the brackets because the fault may lie in the form of the value. ExpectedSetItems leaves
// them out, which suits a value that is a set but has a wrong member.
std::string ExpectedSet(const std::string& identifiers) {
    return "a set [...] of " + identifiers;
}

std::string ExpectedSetItems(const std::string& identifiers) {
    return "a set of " + identifiers;
}

std::string ExpectedComponentName() {
    return "a component name";
}

std::string ExpectedMethodName() {
    return "a method name";
}

std::string PropertyCannotBeSet(const std::string& where) {
    return "Property " + where + " cannot be set";
}

std::string EventCannotBeSet(const std::string& where) {
    return "Event " + where + " cannot be set";
}

std::string CannotSetProperty(const std::string& where, const std::string& value,
                              const std::string& why) {
    return "Cannot set property " + where + " to " + value + ": " + why;
}

std::string NoSuchMethod(const std::string& method, const std::string& where,
                         const std::string& rootClass) {
    return "Method " + method + " for event " + where + " does not exist in " + rootClass;
}

std::string NoSuchComponent(const std::string& component, const std::string& where) {
    return "Component " + component + " for property " + where + " does not exist";
}

namespace {
// Gives the class of a component, or the general word when no class name is known. Both users
// write "is a" before it, so the sentence stays whole either way.
std::string ClassOrComponent(const std::string& actual) {
    return actual.empty() ? std::string("component") : actual;
}
}  // namespace

std::string WrongComponentClass(const std::string& where, const std::string& wanted,
                                const std::string& component, const std::string& actual) {
    return "Property " + where + " needs a " + wanted + ", but " + component + " is a " +
           ClassOrComponent(actual);
}

std::string FieldWithoutComponent(const std::string& field, const std::string& formClass) {
    return "Field " + field + " of " + formClass +
           " has no component of that name in the description";
}

// The five names are all strings, so a swapped pair would compile and mislead. In order they give:
// Field Grid1 of TMainForm is a TDBGrid, but component Grid1 is a TButton.
std::string FieldOfWrongClass(const std::string& field, const std::string& formClass,
                              const std::string& fieldClass, const std::string& component,
                              const std::string& actual) {
    return "Field " + field + " of " + formClass + " is a " + fieldClass + ", but component " +
           component + " is a " + ClassOrComponent(actual);
}

std::string CannotBindField(const std::string& field, const std::string& formClass,
                            const std::string& why) {
    return "Cannot bind field " + field + " of " + formClass + ": " + why;
}

// Joins two sets of phrases: what the grammar wanted, which starts the sentence, and what was
// there instead. EqualsAfterPropertyName("Width") with FoundNumber(12) gives: '=' after the
// property name Width expected, found the number 12.
std::string ExpectedFound(const std::string& what, const std::string& found) {
    return what + " expected, found " + found;
}

std::string ObjectName() {
    return "Object name";
}

std::string ColonAfterObjectName(const std::string& object) {
    return std::string("':' after the object name ") + object;
}

std::string ClassNameOf(const std::string& object) {
    return std::string("Class name of ") + object;
}

// Quotes the part of the name read so far, its final dot included if passed, so that a name broken
// off in the middle can be recognised: Property name after 'Font.'
std::string PropertyNameAfter(const std::string& soFar) {
    return std::string("Property name after '") + soFar + "'";
}

std::string EqualsAfterPropertyName(const std::string& property) {
    return std::string("'=' after the property name ") + property;
}

std::string PropertyObjectOrEnd() {
    return "Property name, 'object' or 'end'";
}

std::string SetMember() {
    return "Set member";
}

std::string CommaOrBracketInSet() {
    return "',' or ']' in a set";
}

std::string AValue() {
    return "Value";
}

std::string FoundEndOfText() {
    return "the end of the text";
}

std::string FoundQuoted(const std::string& text) {
    return std::string("'") + text + "'";
}

std::string FoundNumber(long long number) {
    return std::string("the number ") + std::to_string(number);
}

// Says only that a string was there, without its content, which may be long; FoundQuoted is the
// phrase that shows the text.
std::string FoundString() {
    return "a string";
}

std::string FoundSomethingElse() {
    return "something else";
}

std::string ObjectExpectedAtStart(const std::string& found) {
    return std::string("'object' expected at the start of the description, found ") + found;
}

std::string UnexpectedAfterLastEnd(const std::string& found, const std::string& root) {
    return std::string("Unexpected ") + found + " after the final 'end' of " + root;
}

std::string StringExpectedAfterPlus(const std::string& found) {
    return std::string("String expected after '+', found ") + found;
}

// The line is attached to the object, not to the place at which the text ran out. That is the more
// useful one, as a missing 'end' is often noticed only far below the object it belongs to.
std::string MissingEnd(const std::string& object, const std::string& className, long long line) {
    return std::string("Missing 'end' of object ") + object + " (" + className + ", line " +
           std::to_string(line) + ")";
}

// The level is the one the inner object would have, not that of the object named. If 100 levels
// are allowed, the first refusal names level 101 and the object at level 100.
std::string NestedTooDeeply(const std::string& object, int level, int most) {
    return std::string("Objects are nested too deeply: an object inside ") + object +
           " would be at level " + std::to_string(level) + ", and at most " + std::to_string(most) +
           " are allowed";
}

// States a rule of the order within an object: its own properties come first, then the objects
// inside it. The property is named with its object because the nested blocks may separate the two
// by many lines.
std::string PropertyAfterNestedObjects(const std::string& property, const std::string& object) {
    return std::string("Property ") + property + " of " + object +
           " must come before its nested objects";
}

// Neither this text nor the next shows the offending byte, since putting it into the message would
// make the message invalid UTF-8 as well.
std::string InvalidUtf8InText() {
    return "Invalid UTF-8 byte in the text";
}

std::string InvalidUtf8InString() {
    return "Invalid UTF-8 byte in a string";
}

// The character comes as a string because in UTF-8 one character can take up to four bytes, and
// all of them must be passed for it to be shown.
std::string UnexpectedCharacter(const std::string& character) {
    return std::string("Unexpected character '") + character + "'";
}

std::string LetterAfterDigits(const std::string& digits) {
    return std::string("Invalid number: a letter follows the digits ") + digits;
}

// The number is passed as the digits that were read: a value too large for the integer type could
// not be handed over as a number.
std::string NumberTooLarge(const std::string& number) {
    return std::string("Number ") + number + " is too large";
}

std::string UnterminatedString() {
    return "Unterminated string: the closing quote is missing on this line";
}

// The limit is the last Unicode code point, 0x10FFFF, which is 1114111 in decimal, the notation
// used after '#'. No code is shown, so the text also serves when the digits were too many to hold
// as a number.
std::string CodeAboveLargest() {
    return "Character code is above the largest code point (#1114111)";
}

std::string CodeExpected() {
    return "Character code expected after '#'";
}

// Takes a single byte, so it suits ASCII characters only; one byte of a longer UTF-8 sequence
// would leave the message with a broken character. The count of 1 makes a string of that one
// character.
std::string CodeFollowedBy(char next) {
    return std::string("Invalid character code: it is followed by '") + std::string(1, next) + "'";
}

// For codes that are within the limit but still mean no character: 55296 (0xD800), the first
// surrogate, is far below 1114111, yet Unicode gives it to no character.
std::string CodeNotACharacter(long long code) {
    return std::string("Character code #") + std::to_string(code) + " is not a character";
}

std::string EmptyComponent() {
    return "Cannot insert an empty component";
}

std::string NameTaken(const std::string& name) {
    return "A component named " + name + " already exists";
}

// The name is quoted here, unlike in NameTaken, because a rejected name can hold spaces or signs
// that would otherwise blend into the sentence.
std::string NotAnIdentifier(const std::string& name) {
    return "Component name \"" + name + "\" is not a valid identifier";
}

// The phrases from here to KindValue() carry their article and serve on both sides of
// ExpectedKind: Expected an integer, found a string.
std::string KindInteger() {
    return "an integer";
}

std::string KindString() {
    return "a string";
}

std::string KindBoolean() {
    return "a boolean";
}

std::string KindIdentifier() {
    return "an identifier";
}

std::string KindSet() {
    return "a set";
}

std::string KindValue() {
    return "a value";
}

std::string ExpectedKind(const std::string& expected, const std::string& found) {
    return "Expected " + expected + ", found " + found;
}

std::string NotAnAllowedIdentifier(const std::string& name) {
    return "'" + name + "' is not one of the allowed identifiers";
}

std::string NotOfTheDeclaringClass(const std::string& component) {
    return "Component " + component + " is not of the class that declares this property";
}

std::string ValueOutOfRange(long long value) {
    return "Value " + std::to_string(value) + " is out of range";
}

std::string IsNotA(const std::string& component, const std::string& className) {
    return component + " is not a " + className;
}

// Text to show in place of a value that is not text. The brackets set it apart from real content,
// and it must not be taken as the value if it is read back.
std::string BinaryDataShown(std::size_t bytes) {
    return "(binary data, " + std::to_string(bytes) + " bytes)";
}

std::string ApplicationErrorCaption() {
    return "Application Error";
}

std::string DisplayNotSet() {
    return "the DISPLAY environment variable is not set";
}

std::string RuntimeAlreadyStarted() {
    return "The component runtime is already started";
}

std::string RuntimeNotStarted() {
    return "The component runtime is not started: call Application->Initialize first";
}

std::string WrongThread() {
    return "Components can only be used on the thread that started the runtime";
}

std::string SecondApplication() {
    return "Only one application object can exist";
}

std::string AlreadyInitialised() {
    return "The application is already initialised";
}

// Names the class, not a form object: the description is looked up by class before there is a form
// with a name of its own.
std::string NoStoredDescription(const std::string& formClass) {
    return "No stored description for the form class " + formClass;
}

std::string NotAColour(const std::string& identifier) {
    return "'" + identifier + "' is not a colour";
}

// The phrase shared by words::FileLocked and refusal::Locked, so a change here alters both. It has
// no subject or verb, as each of them supplies its own, and the wait is given in milliseconds.
std::string LockedByAnotherProgram(int waitedMs) {
    return "locked by another program (waited " + std::to_string(waitedMs) + " ms)";
}

}  // namespace qv::words

namespace qv::refusal {
namespace {

// A promise to the user, so a text that ends with it may be used only when the change is known to
// have had no effect. PostChanged and PostGone spell out the same words themselves and do not
// follow a change made here.
constexpr const char* kNothingWritten = "nothing was written";

// 'A', 'A' and 'B', 'A', 'B' and 'C'.
std::string FieldList(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The test for the first name has to come before the test for the last: with one name both
        // hold, and the other order would begin the list with "and". For A, B, C the pieces are
        // 'A', then , 'B', then and 'C'.
        list += (i == 0 ? "'" : (i + 1 == names.size() ? " and '" : ", '")) + names[i] + "'";
    }
    return list;
}

}  // namespace

std::string Conflict() {
    return std::string("The row was changed or deleted by another user since it was read; ") +
           kNothingWritten + ".";
}

// Passes on the text of the other namespace, so an empty required field is reported in the same
// words whether the program or the database notices it. It is the one refusal here that says
// nothing about what was written.
std::string MissingValue(const std::string& field) {
    return words::MissingValue(field);
}

// Needs at least one name; an empty list would take the plural path and leave a gap after
// "Fields". The names are those of all the fields in the broken unique rule, not only the ones
// that were edited.
std::string NotUnique(const std::vector<std::string>& fields) {
    if (fields.size() == 1) {
        return "Field '" + fields.front() +
               "' must be unique: another row already has this value; " + kNothingWritten + ".";
    }
    // With several fields it is the combination that must be unique, so each value alone may well
    // occur in other rows. For Year and Number it begins: Fields 'Year' and 'Number' must be
    // unique together.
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

// Kept apart from Locked because the cause differs: here another user holds one row, there another
// program holds the whole database file. Both report the time waited in milliseconds.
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

// Advises opening the database again, since trying once more would not help: the program still
// holds the file it opened, which the path no longer leads to.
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

// Leaves out the shared promise and says that the values are kept for another attempt. The server
// comes without its article, in the form ServerDescription returns.
std::string ServerUnreachable(const std::string& server, const std::string& detail) {
    return "The connection to the " + server + " was lost, and the server cannot be reached (" +
           detail + "). The change is kept: post it again when the server is back.";
}

std::string NotWrittenToServer(const std::string& detail) {
    return "The change could not be written to the server (" + detail + "); " + kNothingWritten +
           ".";
}

std::string ServerStopped(const std::string& text) {
    return "The server stopped the change before it was done (" + text + "); " + kNothingWritten +
           ".";
}

// Speaks of two changes: the earlier one, whose outcome is still unknown, and the present one,
// which was held back. Hence "nothing more was written" in place of the shared words, which would
// claim too much about the first.
std::string Undecided(const std::string& server) {
    return "The " + server +
           " has not yet told whether the change posted before, whose answer was lost, was "
           "written; nothing more was written. Post again in a moment.";
}

// The general form, quoting the engine for a refusal that has no text of its own. The engine's
// words are followed by a semicolon, so they should come without a final period or newline.
std::string Refused(const std::string& engineText) {
    return "The database refused the change: " + engineText + "; " + kNothingWritten + ".";
}

}  // namespace qv::refusal
