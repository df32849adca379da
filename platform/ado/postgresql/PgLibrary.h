// libpq, loaded the first time a PostgreSQL database is opened.
//
// The program does not link libpq: it and the two dozen libraries it needs cost about 20 ms at
// every start, which a program that opens a file never needs. The provider's files include
// PgCalls.h (PgHandles.h does so for them), which makes each libpq function they call go
// through the library loaded here. A process that links libpq itself (the tests) gets the same
// library from the loader, so handles pass freely between the two.
//
// Threads: Pq() may be called from any thread; the library is loaded once.
#pragma once

#include <libpq-fe.h>

// Every libpq function the provider calls.
// clang-format off
#define QV_PQ_FUNCTIONS(X) \
    X(PQbackendPID) \
    X(PQcancel) \
    X(PQclear) \
    X(PQcmdTuples) \
    X(PQconnectdbParams) \
    X(PQconninfoFree) \
    X(PQconninfoParse) \
    X(PQconsumeInput) \
    X(PQdb) \
    X(PQenterPipelineMode) \
    X(PQerrorMessage) \
    X(PQexec) \
    X(PQexecParams) \
    X(PQexitPipelineMode) \
    X(PQfinish) \
    X(PQflush) \
    X(PQfreeCancel) \
    X(PQfreemem) \
    X(PQftype) \
    X(PQgetCancel) \
    X(PQgetCopyData) \
    X(PQgetResult) \
    X(PQgetisnull) \
    X(PQgetlength) \
    X(PQgetvalue) \
    X(PQhost) \
    X(PQisBusy) \
    X(PQnfields) \
    X(PQntuples) \
    X(PQpipelineStatus) \
    X(PQpipelineSync) \
    X(PQport) \
    X(PQreset) \
    X(PQresultErrorField) \
    X(PQresultErrorMessage) \
    X(PQresultStatus) \
    X(PQsendQuery) \
    X(PQsendFlushRequest) \
    X(PQsendPrepare) \
    X(PQsendQueryParams) \
    X(PQsendQueryPrepared) \
    X(PQserverVersion) \
    X(PQsetSingleRowMode) \
    X(PQsocket) \
    X(PQstatus) \
    X(PQtransactionStatus)
// clang-format on

namespace qv::pg {

struct Library {
#define QV_PQ_MEMBER(name) decltype(&::name) name = nullptr;
    QV_PQ_FUNCTIONS(QV_PQ_MEMBER)
#undef QV_PQ_MEMBER
};

// The loaded library. Raises EProviderError, saying which package to install, when libpq
// cannot be loaded or lacks a function.
const Library& Pq();

}  // namespace qv::pg
