// The program's words: every message the program tells a person, one function per meaning, so
// that one meaning is never written two ways. It sits in the lowest layer, with no toolkit, so
// that every layer above takes its words from here.
//
// The rule: a message (what an exception, a box or standard error tells a person) is written
// here and nowhere else, in whatever layer raises it. The one other place the program's words
// are written is the toolkit layer's PlatformTexts: what assistive technology reads for the
// grid and the navigator, which is translated there. scripts/check-words lists the files that
// keep the rule already and fails when a message is written in one of them.
//
// qv::words holds the data set's and the fields' messages and the parts the engines share;
// qv::refusal the words for a refused change, the same whichever engine refused it: a provider
// finds out what happened (a duplicate, a broken rule or link, a locked row or file, a full
// disk...) and takes its message from there. Each refusal is a whole sentence (or two) and says
// that nothing was written, except MissingValue, which the data set raises too and which names
// only the field.
//
// Every function returns a new string and has no other effect; any thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::words {

// An operation that needs an open data set on a closed one.
[[nodiscard]] std::string ClosedDataSet();
// Post or Cancel with no row pending.
[[nodiscard]] std::string NotEditing();
// A change to a data set that cannot be changed and does not say why.
[[nodiscard]] std::string ReadOnlyDataSet();
// A change to a table that cannot be changed, with why: "Table \"Shippers\" cannot be changed:
// <reason>."; an empty tableName says "The data set".
[[nodiscard]] std::string CannotBeChanged(const std::string& tableName, const std::string& reason);
// A value given to a field that cannot be changed; `reason` (may be empty) says why.
[[nodiscard]] std::string ReadOnlyField(const std::string& field, const std::string& reason);
// A required field without a value: "Field 'CompanyName' must have a value".
[[nodiscard]] std::string MissingValue(const std::string& field);
// A text longer than the field takes: "Field 'Phone' takes at most 24 characters".
[[nodiscard]] std::string TooLong(const std::string& field, int mostCharacters);
// Text given to a field of binary data.
[[nodiscard]] std::string BinaryNotText(const std::string& field);
// A text that is not a value of the field's type; `quoted` is the text in single quotes.
[[nodiscard]] std::string NotAnInteger(const std::string& quoted, const std::string& field);
[[nodiscard]] std::string NotAFloat(const std::string& quoted, const std::string& field);
[[nodiscard]] std::string NotABoolean(const std::string& quoted, const std::string& field);
[[nodiscard]] std::string NotADateTime(const std::string& quoted, const std::string& field);
// A number too large for the field; the integer form names the range.
[[nodiscard]] std::string OutOfRange(const std::string& quoted, const std::string& field);
[[nodiscard]] std::string OutOfRange(const std::string& quoted, const std::string& field,
                                     std::int64_t lowest, std::int64_t highest);
// A value too long to edit in the grid's cell editor.
[[nodiscard]] std::string TooLongToEdit(const std::string& field, int mostCharacters);
[[nodiscard]] std::string DeleteFromEmpty();
// A row asked for past the rows there are: "Row 9 is out of range (0 to 5)".
[[nodiscard]] std::string RowOutOfRange(long long row, long long last);
// Storage that answered with rows of the wrong width (a fault of the program, not of the user).
[[nodiscard]] std::string StorageRowsOfWrongWidth(std::size_t values, std::size_t columns);
[[nodiscard]] std::string StorageRowOfWrongWidth(std::size_t values, std::size_t columns);

// A conflict whose row could not be read again: the conflict's message, then why.
[[nodiscard]] std::string NotReadAgain(const std::string& conflict, const std::string& why);
[[nodiscard]] std::string NotReadAgainWrongWidth(const std::string& conflict, std::size_t values,
                                                 std::size_t columns);

// A post or delete refused because another writer changed or deleted the row since it was read
// (after the row was read again).
[[nodiscard]] std::string PostChanged();
[[nodiscard]] std::string PostGone();
[[nodiscard]] std::string DeleteChanged();
[[nodiscard]] std::string DeleteGone();

// Reading every row: what stopped it, and what the person is told then.
[[nodiscard]] std::string NotEnoughMemoryForEveryRow();
[[nodiscard]] std::string RowsNotRead();
// `failure` (a sentence), then that only the first `rows` rows are shown and cannot be changed.
[[nodiscard]] std::string OnlyFirstRowsRead(const std::string& failure, std::size_t rows);
// Why the table cannot be changed then: "only its first 256 rows could be read".
[[nodiscard]] std::string OnlyFirstRowsReadReason(std::size_t rows);

// What the program tells on leaving its toolkit's frames: an error that is not of our family
// and says nothing of itself.
[[nodiscard]] std::string UnknownError();
// No display can be opened for the program's windows; `reason` says why, and the message says
// what a person without one can do.
[[nodiscard]] std::string NoDisplay(const std::string& reason);
// The program ended while its tables were still closing, past `boundSeconds`.
[[nodiscard]] std::string EndedWithoutWaiting(long long boundSeconds);

// What an engine tells when a table cannot be opened or read; `where` names the database as the
// engine knows it ("\"C:\\NWIND.MDB\" (file /home/a/NWIND.MDB)", "on the server \"db1\""),
// `from` likewise ("the database \"...\" (file ...)", "the server \"db1\""), and `reason` says
// why, without a full stop.
[[nodiscard]] std::string CannotOpen(const std::string& where, const std::string& reason);
[[nodiscard]] std::string CannotReadRow(const std::string& table, const std::string& from,
                                        const std::string& reason);
[[nodiscard]] std::string CannotReadRows(const std::string& table, const std::string& from,
                                         const std::string& reason);
// The file system holding a file stopped answering, as part of a sentence; `bound` in words
// ("8 s").
[[nodiscard]] std::string FileSystemNoAnswer(const std::string& bound);

// The seam between a table and the engines: connection strings, the providers, the drive
// folders and the table's own settings. `key`, `setting`, `name` and `table` are as written.

// A connection string that cannot be read; `at` counts from 1 in a text of `length` characters
// (the text itself is never repeated: it may hold a password). The reasons, for `what`:
[[nodiscard]] std::string MalformedConnection(std::size_t at, std::size_t length,
                                              const std::string& what);
[[nodiscard]] std::string KeyWithoutValue(const std::string& key);
[[nodiscard]] std::string ValueWithoutKey();
[[nodiscard]] std::string UnclosedQuote(const std::string& key);
[[nodiscard]] std::string TextAfterQuote(const std::string& key);
// A connection string that gives no value for `key`.
[[nodiscard]] std::string NoValueFor(const std::string& key);
// No provider of that name; `known` lists the registered ones, quoted (may be empty).
[[nodiscard]] std::string ProviderNotInstalled(const std::string& name, const std::string& known);
[[nodiscard]] std::string NoTableNameToOpen();
[[nodiscard]] std::string ProviderOpenedNothing(const std::string& table);
// What a provider did wrong (a fault of the program, not of the user).
[[nodiscard]] std::string RowChangeOfWrongWidth(const std::string& table, std::size_t values,
                                                const std::string& what, std::size_t columns);
[[nodiscard]] std::string RowStoreOfWrongWidth(const std::string& table, std::size_t columns,
                                               std::size_t expected);
[[nodiscard]] std::string NoReader(const std::string& table);
[[nodiscard]] std::string CannotReadItsRows(const std::string& table);
// A row cannot be read again: the table has no key.
[[nodiscard]] std::string NoKeyToReadAgain(const std::string& table);
// A busy timeout that is not a whole number of milliseconds from 0 to `most`.
[[nodiscard]] std::string BadBusyTimeout(const std::string& text, int most);
// A drive letter with no folder; drive C: with no folder and no default.
[[nodiscard]] std::string DriveNotMapped(char upper);
[[nodiscard]] std::string DriveCNotMapped();
// A data source that names no file, holds a NUL (`shown` with it as \0) or a network path.
[[nodiscard]] std::string EmptyDataSource();
[[nodiscard]] std::string NulInDataSource(const std::string& shown);
[[nodiscard]] std::string NetworkDataSource(const std::string& written);
// A table setting changed while open; settings a table cannot honour (TADOTable).
[[nodiscard]] std::string CannotChangeWhileOpen(const std::string& setting);
[[nodiscard]] std::string ServerCursorUnsupported();
[[nodiscard]] std::string PessimisticUnsupported();
[[nodiscard]] std::string BatchOptimisticUnsupported();
[[nodiscard]] std::string CommandTypeUnsupported(const std::string& commandType);
// No TableName; `component` (may be empty) names the table component.
[[nodiscard]] std::string NoTableName(const std::string& component);
// The database setting chooses a provider this program was built without.
[[nodiscard]] std::string ChosenProviderMissing(const std::string& table, const std::string& origin,
                                                const std::string& provider);
[[nodiscard]] std::string TableNotOpen();
// The thread a table writes on could not be started; `reason` is the system's.
[[nodiscard]] std::string CannotStartTableWriter(const std::string& reason);

// Why a table cannot be changed, for CannotBeChanged's `reason`: what its storage allows
// (`cause` is the system's words, `where` a folder), what it is, and what the role may do
// (`missing` lists the verbs: "insert, delete").
[[nodiscard]] std::string ReasonReadOnlyMedium();
[[nodiscard]] std::string ReasonFileNotWritable(const std::string& cause);
[[nodiscard]] std::string ReasonFolderNotWritable(const std::string& where,
                                                  const std::string& cause);
[[nodiscard]] std::string ReasonEngineReadsOnly();
[[nodiscard]] std::string ReasonStandby();
[[nodiscard]] std::string ReasonReadOnlySession();
[[nodiscard]] std::string ReasonIsView(const std::string& table);
[[nodiscard]] std::string ReasonNoKey();
[[nodiscard]] std::string ReasonNoPrimaryKey();
[[nodiscard]] std::string ReasonOpenedForReading();
[[nodiscard]] std::string ReasonRoleMayNot(const std::string& role, const std::string& missing);

// What the file engine tells when a database file cannot be opened, read or written, as the
// `reason` of CannotOpen, CannotReadRow and CannotReadRows; `cause` is the system's or the
// engine's words.
[[nodiscard]] std::string NotADatabaseFile();
[[nodiscard]] std::string DamagedFile(const std::string& cause);
[[nodiscard]] std::string FileLocked(int waitedMs);
[[nodiscard]] std::string PermissionDenied();
[[nodiscard]] std::string FileCannotBeOpened(const std::string& cause);
[[nodiscard]] std::string FileCannotBeRead();
[[nodiscard]] std::string FileCannotBeRead(const std::string& cause);
[[nodiscard]] std::string NotEnoughMemory();
[[nodiscard]] std::string FolderNotSearchable();
[[nodiscard]] std::string SymbolicLinkLoop();
[[nodiscard]] std::string PathPartIsAFile();
[[nodiscard]] std::string PathTooLong();
[[nodiscard]] std::string DanglingSymbolicLink();
[[nodiscard]] std::string FileDoesNotExist();
[[nodiscard]] std::string FileCannotBeExamined(const std::string& cause);
// What is at the path instead of a file (one of the Thing... words).
[[nodiscard]] std::string NotAFileButA(const std::string& thing);
[[nodiscard]] std::string ThingFolder();
[[nodiscard]] std::string ThingNamedPipe();
[[nodiscard]] std::string ThingSocket();
[[nodiscard]] std::string ThingCharacterDevice();
[[nodiscard]] std::string ThingBlockDevice();
[[nodiscard]] std::string ThingSpecialFile();
[[nodiscard]] std::string FileNotReadable();
[[nodiscard]] std::string FileRemovedWhileOpening();
[[nodiscard]] std::string FileReplacedWhileOpening();
[[nodiscard]] std::string EmptyFile();
[[nodiscard]] std::string FileOfAnotherFormat();
[[nodiscard]] std::string OnReadOnlyMedium();
// Changes waiting in `log` ("NWIND.db-wal") beside a file on a read-only medium.
[[nodiscard]] std::string PendingLogUnreadable(const std::string& log);
// A file in WAL mode whose `folder` cannot be written, so `name`-shm cannot be made.
[[nodiscard]] std::string WalFolderNotWritable(const std::string& folder, const std::string& why,
                                               const std::string& name);
[[nodiscard]] std::string NoTableNamed(const std::string& table);
[[nodiscard]] std::string OverwrittenWhileRead();
[[nodiscard]] std::string MovedSinceOpened();
// A database file as messages name it: "\"C:\\NWIND.MDB\" (file /home/a/NWIND.MDB)", and as
// `from`: "the database " and that.
[[nodiscard]] std::string FileDatabase(const std::string& dataSource, const std::string& file);
[[nodiscard]] std::string FromFileDatabase(const std::string& dataSource, const std::string& file);
// The engine could not prepare a statement or take a value; `engineText` says why.
[[nodiscard]] std::string CannotPrepare(const std::string& engineText);
[[nodiscard]] std::string CannotTakeValue(const std::string& engineText);
// The file system did not answer: at open, with what to do (`noAnswer` is FileSystemNoAnswer's);
// during a write, whose fate is unknown; while rows arrived; and as why a table cannot be
// changed.
[[nodiscard]] std::string NoAnswerAtOpen(const std::string& noAnswer);
[[nodiscard]] std::string WriteNoAnswer(const std::string& table, const std::string& from,
                                        const std::string& noAnswer);
[[nodiscard]] std::string NoMoreChanges(const std::string& noAnswer);
[[nodiscard]] std::string RowsStoppedArriving(const std::string& table, const std::string& from,
                                              const std::string& noAnswer);
[[nodiscard]] std::string StoppedAnsweringDuringChange();

// What the server engine tells when a table cannot be opened or read. `server` names the
// server as DescribeServer does; `text` is libpq's or the server's words.
[[nodiscard]] std::string OnTheServer(const std::string& server);
[[nodiscard]] std::string NotEnoughMemoryToConnect();
[[nodiscard]] std::string AuthenticationFailed(const std::string& text);
[[nodiscard]] std::string ServiceNotDescribed(const std::string& text);
[[nodiscard]] std::string DatabaseDoesNotExist(const std::string& text);
[[nodiscard]] std::string ServerNotReached(const std::string& text);
[[nodiscard]] std::string SessionNotSetUp(const std::string& text);
// The server gave no answer within the bound, in whole seconds, as part of a sentence.
[[nodiscard]] std::string ServerNoAnswerWithin(long long seconds);
[[nodiscard]] std::string TableNotDescribed(const std::string& text);
[[nodiscard]] std::string NoTableOnServer(const std::string& table);
// Several tables match `table` in different cases; `names` are theirs.
[[nodiscard]] std::string TablesInSeveralCases(const std::string& table,
                                               const std::vector<std::string>& names);
[[nodiscard]] std::string TableHasNoColumns(const std::string& table);
// What is read, as CannotReadWhat names it: "the rows of table \"Shippers\" from the <server>".
[[nodiscard]] std::string RowsOfTableFrom(const std::string& table, const std::string& server);
// "Cannot read <what>: <reason>."; the reasons of the server's reader follow.
[[nodiscard]] std::string CannotReadWhat(const std::string& what, const std::string& reason);
[[nodiscard]] std::string ServerRowsOfWrongWidth(int values, int columns);
[[nodiscard]] std::string ServerRowsInAnotherForm();
[[nodiscard]] std::string NoConnectionLeft();
// Why a column of the server cannot be changed: a type shown as text, a value the server sets.
[[nodiscard]] std::string ReasonShownAsText(const std::string& typeName);
[[nodiscard]] std::string ReasonServerSetsValue();
// A server as messages name it: "server \"db1\" port 5433 (service \"office\"), database
// \"stock\""; empty parts are left out (no host: "local server"; no database: the default one).
// A setting that cannot be read names no part of it.
[[nodiscard]] std::string ServerDescription(const std::string& host, const std::string& port,
                                            const std::string& service,
                                            const std::string& database);
[[nodiscard]] std::string ServerOfTheSetting();
// The server's client library cannot be loaded or lacks a function; `why` says which.
[[nodiscard]] std::string ClientLibraryUnusable(const std::string& library, const std::string& why);
[[nodiscard]] std::string ClientLibraryNotFound();
[[nodiscard]] std::string ClientLibraryLacks(const std::string& function);
// Why a write touched no row although the row is there, and an insert that stored none.
[[nodiscard]] std::string PolicyOrTriggerKeptRow(const std::string& table);
[[nodiscard]] std::string ServerStoredNoRow();

// The program's settings as found at start (the settings files, the environment).
// Where a setting was found, as a message names it.
[[nodiscard]] std::string FromFile(const std::string& path);
[[nodiscard]] std::string FromEnvironmentVariable(const std::string& variable);
// A settings file that cannot be used: "The settings file <path> <why>.", `why` one of these.
[[nodiscard]] std::string SettingsFileUnusable(const std::string& path, const std::string& why);
[[nodiscard]] std::string LooksLikeUtf16();
[[nodiscard]] std::string NotUtf8();
[[nodiscard]] std::string SectionHeadingOnLine(long long line);
[[nodiscard]] std::string NoSettingOnLine(long long line);
[[nodiscard]] std::string UnknownSettingOnLine(long long line);
[[nodiscard]] std::string SettingInAnotherCase(long long line, const std::string& known);
[[nodiscard]] std::string SettingTwice(long long line, const std::string& name);
// A settings file the program may not read.
[[nodiscard]] std::string SettingsFileNotReadable(const std::string& path);

// The database setting refused: "The database setting from <origin> <what>."; the setting's
// value is never repeated (it may hold a password). `what` is one of the next three.
[[nodiscard]] std::string DatabaseSettingRefused(const std::string& origin,
                                                 const std::string& what);
// It holds a password; `where` is one of the four places below. Says where passwords go.
[[nodiscard]] std::string HoldsPassword(const std::string& where);
[[nodiscard]] std::string PasswordInUri();
[[nodiscard]] std::string PasswordWord();
[[nodiscard]] std::string KeyPasswordInUri();
[[nodiscard]] std::string SslPasswordWord();
// It is not a connection: not of any form, or `reason` (one of the five below) says why not.
[[nodiscard]] std::string NotAConnection();
[[nodiscard]] std::string NotAConnection(const std::string& reason);
[[nodiscard]] std::string UnknownConnectionWord();
[[nodiscard]] std::string NotKeywordValue();
[[nodiscard]] std::string UnclosedQuotedValue();
[[nodiscard]] std::string MalformedUri();
[[nodiscard]] std::string LibpqCannotRead();
// The drive_c setting is not an absolute folder.
[[nodiscard]] std::string DriveCNotAbsolute(const std::string& origin, const std::string& folder);

// Reading a form's stored description (DescriptionReader); each is put after the place in
// the text. `owner` names a component with its class ("Form1 (TForm1)"); `where` is a property
// of one (PropertyOf).
[[nodiscard]] std::string PropertyOf(const std::string& property, const std::string& owner);
[[nodiscard]] std::string NoRootClass(const std::string& className);
[[nodiscard]] std::string WrongRootClass(const std::string& className,
                                         const std::string& rootClass);
[[nodiscard]] std::string ClassNotRegistered(const std::string& className, const std::string& name);
[[nodiscard]] std::string ClassNotMadeFromDescription(const std::string& className,
                                                      const std::string& name);
[[nodiscard]] std::string DuplicateComponentName(const std::string& name);
[[nodiscard]] std::string NoSuchProperty(const std::string& property, const std::string& owner);
// A value of the wrong kind; `expected` is one of the Expected... words.
[[nodiscard]] std::string InvalidValue(const std::string& value, const std::string& where,
                                       const std::string& expected);
[[nodiscard]] std::string ExpectedInteger();
[[nodiscard]] std::string ExpectedString();
[[nodiscard]] std::string ExpectedBoolean();
[[nodiscard]] std::string ExpectedOneOf(const std::string& identifiers);
[[nodiscard]] std::string ExpectedSet(const std::string& identifiers);       // not a set
[[nodiscard]] std::string ExpectedSetItems(const std::string& identifiers);  // a wrong item
[[nodiscard]] std::string ExpectedComponentName();
[[nodiscard]] std::string ExpectedMethodName();
[[nodiscard]] std::string PropertyCannotBeSet(const std::string& where);
[[nodiscard]] std::string EventCannotBeSet(const std::string& where);
// A setter refused `value`; `why` is its message.
[[nodiscard]] std::string CannotSetProperty(const std::string& where, const std::string& value,
                                            const std::string& why);
[[nodiscard]] std::string NoSuchMethod(const std::string& method, const std::string& where,
                                       const std::string& rootClass);
[[nodiscard]] std::string NoSuchComponent(const std::string& component, const std::string& where);
// A reference to a component of the wrong class; `actual` empty: of no registered class.
[[nodiscard]] std::string WrongComponentClass(const std::string& where, const std::string& wanted,
                                              const std::string& component,
                                              const std::string& actual);
// A published field of the form (`field` of class `formClass`) and its component.
[[nodiscard]] std::string FieldWithoutComponent(const std::string& field,
                                                const std::string& formClass);
[[nodiscard]] std::string FieldOfWrongClass(const std::string& field, const std::string& formClass,
                                            const std::string& fieldClass,
                                            const std::string& component,
                                            const std::string& actual);
[[nodiscard]] std::string CannotBindField(const std::string& field, const std::string& formClass,
                                          const std::string& why);

// The text of a stored description that cannot be read (DescriptionParser).
// "<what> expected, found <found>"; `found` is one of the Found... words, `what` is as below.
[[nodiscard]] std::string ExpectedFound(const std::string& what, const std::string& found);
[[nodiscard]] std::string ObjectName();
[[nodiscard]] std::string ColonAfterObjectName(const std::string& object);
[[nodiscard]] std::string ClassNameOf(const std::string& object);
[[nodiscard]] std::string PropertyNameAfter(const std::string& soFar);
[[nodiscard]] std::string EqualsAfterPropertyName(const std::string& property);
[[nodiscard]] std::string PropertyObjectOrEnd();
[[nodiscard]] std::string SetMember();
[[nodiscard]] std::string CommaOrBracketInSet();
[[nodiscard]] std::string AValue();
[[nodiscard]] std::string FoundEndOfText();
[[nodiscard]] std::string FoundQuoted(const std::string& text);
[[nodiscard]] std::string FoundNumber(long long number);
[[nodiscard]] std::string FoundString();
[[nodiscard]] std::string FoundSomethingElse();
[[nodiscard]] std::string ObjectExpectedAtStart(const std::string& found);
[[nodiscard]] std::string UnexpectedAfterLastEnd(const std::string& found, const std::string& root);
[[nodiscard]] std::string StringExpectedAfterPlus(const std::string& found);
[[nodiscard]] std::string MissingEnd(const std::string& object, const std::string& className,
                                     long long line);
[[nodiscard]] std::string NestedTooDeeply(const std::string& object, int level, int most);
[[nodiscard]] std::string PropertyAfterNestedObjects(const std::string& property,
                                                     const std::string& object);
[[nodiscard]] std::string InvalidUtf8InText();
[[nodiscard]] std::string InvalidUtf8InString();
[[nodiscard]] std::string UnexpectedCharacter(const std::string& character);
[[nodiscard]] std::string LetterAfterDigits(const std::string& digits);
[[nodiscard]] std::string NumberTooLarge(const std::string& number);
[[nodiscard]] std::string UnterminatedString();
[[nodiscard]] std::string CodeAboveLargest();
[[nodiscard]] std::string CodeExpected();
[[nodiscard]] std::string CodeFollowedBy(char next);
[[nodiscard]] std::string CodeNotACharacter(long long code);

// The owner tree and the classes' descriptions (TComponent, ClassInfoBuilder).
[[nodiscard]] std::string EmptyComponent();
[[nodiscard]] std::string NameTaken(const std::string& name);
[[nodiscard]] std::string NotAnIdentifier(const std::string& name);
// The kinds of a value in a description, as a message names them.
[[nodiscard]] std::string KindInteger();
[[nodiscard]] std::string KindString();
[[nodiscard]] std::string KindBoolean();
[[nodiscard]] std::string KindIdentifier();
[[nodiscard]] std::string KindSet();
[[nodiscard]] std::string KindValue();
[[nodiscard]] std::string ExpectedKind(const std::string& expected, const std::string& found);
[[nodiscard]] std::string NotAnAllowedIdentifier(const std::string& name);
[[nodiscard]] std::string NotOfTheDeclaringClass(const std::string& component);
[[nodiscard]] std::string ValueOutOfRange(long long value);
[[nodiscard]] std::string IsNotA(const std::string& component, const std::string& className);

// A value of binary data as text shows it: "(binary data, 12 bytes)".
[[nodiscard]] std::string BinaryDataShown(std::size_t bytes);
// The caption of the box that tells an error; why no display: no DISPLAY variable.
[[nodiscard]] std::string ApplicationErrorCaption();
[[nodiscard]] std::string DisplayNotSet();

// The ui's own faults of use (a fault of the program, not of the user).
[[nodiscard]] std::string RuntimeAlreadyStarted();
[[nodiscard]] std::string RuntimeNotStarted();
[[nodiscard]] std::string WrongThread();
[[nodiscard]] std::string SecondApplication();
[[nodiscard]] std::string AlreadyInitialised();
[[nodiscard]] std::string NoStoredDescription(const std::string& formClass);
// A colour in a form's description that is not one.
[[nodiscard]] std::string NotAColour(const std::string& identifier);

// A file another program held locked past the wait, as part of a sentence: "locked by another
// program (waited 100 ms)".
[[nodiscard]] std::string LockedByAnotherProgram(int waitedMs);

}  // namespace qv::words

namespace qv::refusal {

// Another writer changed or deleted the row since it was read (before it was read again).
[[nodiscard]] std::string Conflict();
// A required field without a value: words::MissingValue.
[[nodiscard]] std::string MissingValue(const std::string& field);
// Another row already has the value (one field) or the values (several fields, together).
[[nodiscard]] std::string NotUnique(const std::vector<std::string>& fields);
// A check rule of the table was broken; `rule` is the rule's name or text as the engine gives it.
[[nodiscard]] std::string BrokenRule(const std::string& rule, const std::string& tableName);
// The change would break a link between tables; `detail` is the engine's own words.
[[nodiscard]] std::string BrokenLink(const std::string& detail);
// The database file is locked by another program past the wait (an engine that locks files).
[[nodiscard]] std::string Locked(int waitedMs);
// The row is locked by another user past the wait (an engine that locks rows).
[[nodiscard]] std::string RowLocked(int waitedMs);
// The database file cannot be written (a read-only file or medium).
[[nodiscard]] std::string ReadOnlyDatabase();
// The database server takes no changes in this session (a read-only session or a standby).
[[nodiscard]] std::string ReadOnlySession();
// The database file was moved, replaced or deleted since it was opened.
[[nodiscard]] std::string Moved();
[[nodiscard]] std::string DiskFull();
[[nodiscard]] std::string QuotaExhausted();
// Writing failed on the way to storage (an I/O error, a lost connection); `detail` says how.
[[nodiscard]] std::string WriteFailed(const std::string& detail);
// The connection to a database server was lost and could not be made again; `server` names it
// ("server \"db1\", database \"stock\""), `detail` says why. The change may be posted again.
[[nodiscard]] std::string ServerUnreachable(const std::string& server, const std::string& detail);
// A change that could not be written to a server (a lost connection); `detail` says how.
[[nodiscard]] std::string NotWrittenToServer(const std::string& detail);
// The server stopped the change before it was done (a time limit, a cancel); `text` is its.
[[nodiscard]] std::string ServerStopped(const std::string& text);
// The `server` has not told whether an earlier change, whose answer was lost, was written.
[[nodiscard]] std::string Undecided(const std::string& server);
// Any other refusal, in the engine's own words.
[[nodiscard]] std::string Refused(const std::string& engineText);

}  // namespace qv::refusal
