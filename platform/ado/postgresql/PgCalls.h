// The provider's calls of libpq functions, made through the library PgLibrary loads: each
// function's name stands for the loaded library's function of that name. Included by the
// provider's own files only (through PgHandles.h), after <libpq-fe.h>.
#pragma once

#include <libpq-fe.h>

#include "platform/ado/postgresql/PgLibrary.h"

// These macros take no parameters, so a name used without a call, as a function pointer, is
// redirected too. A macro's own name is not expanded again inside its replacement, which keeps the
// member name after the dot intact. Both includes have to stay above, or the declarations in them
// would be rewritten.
#define PQbackendPID qv::pg::Pq().PQbackendPID
#define PQcancel qv::pg::Pq().PQcancel
#define PQclear qv::pg::Pq().PQclear
#define PQcmdTuples qv::pg::Pq().PQcmdTuples
#define PQconnectdbParams qv::pg::Pq().PQconnectdbParams
#define PQconninfoFree qv::pg::Pq().PQconninfoFree
#define PQconninfoParse qv::pg::Pq().PQconninfoParse
#define PQconsumeInput qv::pg::Pq().PQconsumeInput
#define PQdb qv::pg::Pq().PQdb
#define PQenterPipelineMode qv::pg::Pq().PQenterPipelineMode
#define PQerrorMessage qv::pg::Pq().PQerrorMessage
#define PQexec qv::pg::Pq().PQexec
#define PQexecParams qv::pg::Pq().PQexecParams
#define PQexitPipelineMode qv::pg::Pq().PQexitPipelineMode
#define PQfinish qv::pg::Pq().PQfinish
#define PQflush qv::pg::Pq().PQflush
#define PQfreeCancel qv::pg::Pq().PQfreeCancel
// Memory that libpq allocated, such as a row from PQgetCopyData, has to go back through the same
// library.
#define PQfreemem qv::pg::Pq().PQfreemem
#define PQftype qv::pg::Pq().PQftype
#define PQgetCancel qv::pg::Pq().PQgetCancel
#define PQgetCopyData qv::pg::Pq().PQgetCopyData
#define PQgetResult qv::pg::Pq().PQgetResult
// PQgetvalue gives an empty string for a null, so this call is what tells the two apart.
#define PQgetisnull qv::pg::Pq().PQgetisnull
#define PQgetlength qv::pg::Pq().PQgetlength
#define PQgetvalue qv::pg::Pq().PQgetvalue
#define PQhost qv::pg::Pq().PQhost
#define PQisBusy qv::pg::Pq().PQisBusy
#define PQnfields qv::pg::Pq().PQnfields
#define PQntuples qv::pg::Pq().PQntuples
#define PQpipelineStatus qv::pg::Pq().PQpipelineStatus
#define PQpipelineSync qv::pg::Pq().PQpipelineSync
#define PQport qv::pg::Pq().PQport
#define PQreset qv::pg::Pq().PQreset
#define PQresultErrorField qv::pg::Pq().PQresultErrorField
#define PQresultErrorMessage qv::pg::Pq().PQresultErrorMessage
#define PQresultStatus qv::pg::Pq().PQresultStatus
#define PQsendQuery qv::pg::Pq().PQsendQuery
#define PQsendFlushRequest qv::pg::Pq().PQsendFlushRequest
#define PQsendPrepare qv::pg::Pq().PQsendPrepare
#define PQsendQueryParams qv::pg::Pq().PQsendQueryParams
#define PQsendQueryPrepared qv::pg::Pq().PQsendQueryPrepared
#define PQserverVersion qv::pg::Pq().PQserverVersion
// Has to follow the send at once, before PQconsumeInput or PQgetResult.
#define PQsetSingleRowMode qv::pg::Pq().PQsetSingleRowMode
#define PQsocket qv::pg::Pq().PQsocket
#define PQstatus qv::pg::Pq().PQstatus
// A libpq function without a line here would still compile, but as a direct call that needs the
// library at link time.
#define PQtransactionStatus qv::pg::Pq().PQtransactionStatus
